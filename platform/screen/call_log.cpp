/* The call log and the way its lines show handles, texts and pointers. */
#include "platform/screen/call_log.h"

#include <stdio.h>

#include <new>
#include <utility>
#include <vector>

#include "platform/screen/internal.h"

namespace cscape {
namespace {

// Collects the call log as one growing string and builds the argument texts that its lines are
// made of. Callers ask call_log_on first, then join the pieces from the log_ helpers and pass the
// finished line to call_log_line, which stores it and tells the hook. Handles show as a letter and
// a number while they are live; other pointers show by a name registered with call_log_name, or as
// ptr.
bool recording = false;
std::string log_lines;
void(HOST_CALL *line_hook)(const char *, void *) = nullptr; /* told of every line as it is added */
void *line_hook_context = nullptr;
std::vector<std::pair<const void *, std::string>> address_names; /* headless_name_address */

// The result points into the stored string, so it holds only until the names change; log_pointer
// copies it at once.
const char *address_name(const void *address)
{
    for (const auto &named : address_names)
        if (named.first == address)
            return named.second.c_str();
    return nullptr;
}

std::string numbered(char kind, int32_t number)
{
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%c%ld", kind, static_cast<long>(number));
    return buffer;
}

} /* namespace */

bool call_log_on(void) { return recording; }

// Does not look at `recording`: the caller has done so. The line is stored before the hook runs,
// so a hook that reads call_log_text finds it there; the hook's copy has no newline.
void call_log_line(const std::string &line)
{
    log_lines += line;
    log_lines += '\n';
    if (line_hook != nullptr)
        line_hook(line.c_str(), line_hook_context);
}

void call_log_set_hook(void(HOST_CALL *hook)(const char *line, void *context), void *context)
{
    line_hook = hook;
    line_hook_context = context;
}

void call_log_set(bool on) { recording = on; }
void call_log_clear(void) { log_lines.clear(); }
// The pointer is into the log's own buffer: a later line or a clear can make it invalid.
const char *call_log_text(void) { return log_lines.c_str(); }

void call_log_name(const void *address, const char *name)
{
    // The old entry goes first, even when a null name follows, so an address has at most one name.
    // The loop must stop after erase, which invalidates its iterator.
    for (auto named = address_names.begin(); named != address_names.end(); ++named)
        if (named->first == address) {
            address_names.erase(named);
            break;
        }
    if (address == nullptr || name == nullptr)
        return;
    try {
        address_names.emplace_back(address, name);
    } catch (const std::bad_alloc &) {
        /* the address shows as ptr, as it would without a name */
    }
}

void call_log_forget_names(void) { address_names.clear(); }

std::string log_text(const char *text, size_t limit)
{
    if (text == nullptr)
        return "NULL";
    std::string out = "\"";
    // The limit is tested before the byte is read, so a fixed-width text without a NUL is not read
    // past its width.
    for (size_t i = 0; i < limit && text[i] != '\0'; ++i) {
        // Unsigned, so that byte 0x81 compares as 129 and shows as \x81 instead of a sign-extended
        // negative number.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

std::string log_screen(const Screen *screen)
{
    if (screen == nullptr)
        return "NULL";
    // Liveness is checked before `number` is read, so a closed handle is not dereferenced.
    if (!handle_live(screen))
        return "ptr";
    return numbered('S', screen->number);
}

std::string log_menu(const Menu *menu)
{
    if (menu == nullptr)
        return "NULL";
    if (!handle_live(menu))
        return "ptr";
    return numbered('M', menu->number);
}

std::string log_file(const ScreenFile *file)
{
    if (file == nullptr)
        return "NULL";
    if (!handle_live(file))
        return "ptr";
    return numbered('F', screen_file_number(file));
}

std::string log_handler(ScreenHandler handler)
{
    if (handler == nullptr)
        return "NULL";
    const char *name = handler_name(handler);
    // A library handler's own name comes before one given with call_log_name.
    return name != nullptr ? name : log_pointer(reinterpret_cast<const void *>(handler));
}

std::string log_behaviour(const FieldBehaviour *behaviour)
{
    if (behaviour == nullptr)
        return "NULL";
    char value[16];
    snprintf(value, sizeof value, "0x%lX", static_cast<unsigned long>(behaviour->slot_6));
    return "{" + log_handler(behaviour->slot_1) + ", " + log_handler(behaviour->slot_2) + ", " +
           log_handler(behaviour->slot_3) + ", " + log_handler(behaviour->slot_4) + ", " +
           log_handler(behaviour->slot_5) + ", " + value + "}";
}

std::string log_pointer(const void *pointer)
{
    if (pointer == nullptr)
        return "NULL";
    const char *name = address_name(pointer);
    return name != nullptr ? name : "ptr";
}

std::string log_key(int32_t key)
{
    char buffer[24];
    // Going through uint32_t keeps a negative key to eight digits where long has 64 bits: -1 shows
    // as 0xFFFFFFFF.
    snprintf(buffer, sizeof buffer, "0x%04lX",
             static_cast<unsigned long>(static_cast<uint32_t>(key)));
    return buffer;
}

std::string log_attr(uint8_t attr)
{
    char buffer[8];
    snprintf(buffer, sizeof buffer, "0x%02X", attr);
    return buffer;
}

std::string log_mouse(const MouseEvent &event)
{
    // Wheel events return here without a position; clicks leave the switch to have row and column
    // added.
    switch (event.kind) {
    case MOUSE_WHEEL_UP: return "mouse wheel-up";
    case MOUSE_WHEEL_DOWN: return "mouse wheel-down";
    case MOUSE_CLICK:
    case MOUSE_DOUBLE_CLICK: break;
    }
    return std::string(event.kind == MOUSE_CLICK ? "mouse click" : "mouse double-click") + " at " +
           std::to_string(event.row) + "," + std::to_string(event.column);
}

} /* namespace cscape */
