/* The test host of the form tests (form_host.h). */
#include "form_host.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/screen/headless.h"
#include "tests/common/files.h"

#ifndef FORMS_SCREENS_DIR
#error "FORMS_SCREENS_DIR must name the shipped screens directory"
#endif

namespace form_test {

// Declared ahead because prompts() uses it before its definition.
std::string first_quoted(const std::string &line);

namespace {

// One list for the whole process, shared by every FakeHost, since the message function gets no
// host to note into. It grows until clear_message_requests is called.
std::vector<int32_t> requests;

extern "C" void HOST_CALL fake_message_text(int32_t index, char *buffer, int32_t capacity)
{
    requests.push_back(index);
    // snprintf counts the terminator in its limit, so up to capacity characters are written and
    // then a zero: the buffer must hold capacity + 1 bytes.
    snprintf(buffer, (size_t)capacity + 1, "%s", message_for_index(index).c_str());
}

} // namespace

const std::vector<int32_t> &message_requests() { return requests; }
void clear_message_requests() { requests.clear(); }
std::string message_for_index(int32_t index) { return "Message " + std::to_string(index); }

// The context is given pointers into this same object, which is why a FakeHost can't be copied and
// must outlive every form call that uses its context. The four colours all differ, so a mix-up
// between them shows in the call log.
FakeHost::FakeHost()
{
    settings.colour_a = 0x1F;
    settings.colour_border = 0x1E;
    settings.colour_c = 0x17;
    settings.colour_d = 0x70;
    settings.error_sound = 1;
    settings.error_tone = 440;
    settings.fallback_language = 1;
    host_context_put<DisplaySettings *>(&context, HOST_CONTEXT_SETTINGS, &settings);
    host_context_put<const unsigned char *>(&context, HOST_CONTEXT_REPORT_SOURCE, report_source);
    host_context_put<const unsigned char *>(&context, HOST_CONTEXT_USER, user);
    host_context_put<MessageTextFn>(&context, HOST_CONTEXT_MESSAGE_TEXT, fake_message_text);
    set_source_id("FORMTEST");
    set_language(1);
}

void FakeHost::set_language(int32_t language)
{
    // The user record is a plain byte array, so the number is copied in as bytes instead of being
    // stored through a cast pointer.
    memcpy(user + HOST_USER_LANGUAGE, &language, sizeof language);
}

void FakeHost::set_fallback(int16_t language) { settings.fallback_language = language; }

void FakeHost::set_source_id(const char *eight_characters)
{
    // Exactly 8 bytes are copied and no terminator, so the argument must have at least 8
    // characters.
    memcpy(report_source + HOST_REPORT_SOURCE_ID, eight_characters, 8);
}

LanguageDir::LanguageDir() { std::filesystem::create_directory(file("USER")); }

void LanguageDir::copy_screen(const std::string &shipped_name, const std::string &as_name) const
{
    // Overwriting lets a test copy the same name again in each pass of a loop.
    std::filesystem::copy_file(std::filesystem::path(FORMS_SCREENS_DIR) / "USER" / shipped_name,
                               file("USER/" + as_name),
                               std::filesystem::copy_options::overwrite_existing);
}

void LanguageDir::write_screen(const std::string &name, const std::string &text) const
{
    // Binary mode keeps the line ends of the text as given.
    std::ofstream out(file("USER/" + name), std::ios::binary);
    out << text;
}

KeyWatch::KeyWatch(std::function<void(Screen *, int)> on_key) : on_key_(std::move(on_key))
{
    // The hook gets this object's address, so the watch has to stay where it is until its
    // destructor takes the hook away.
    headless_set_key_hook(hook, this);
}

KeyWatch::~KeyWatch() { headless_set_key_hook(nullptr, nullptr); }

void HOST_CALL KeyWatch::hook(Screen *screen, int32_t, void *self)
{
    KeyWatch *watch = static_cast<KeyWatch *>(self);
    // The number is taken before the count goes up, so the first key is 0; keys are counted even
    // when no function was given.
    int number = watch->keys_seen_++;
    if (watch->on_key_)
        watch->on_key_(screen, number);
}

uint8_t run_form(uint8_t(HOST_CALL *create)(void *, HostContext *), void *out, FakeHost &host,
                 const std::vector<Step> &steps)
{
    // The watch lives for this call alone and takes the one key hook, so a caller can't keep a
    // KeyWatch of its own across run_form.
    KeyWatch watch([&](Screen *screen, int number) {
        if (number >= (int)steps.size())
            return;
        const Step &step = steps[(size_t)number];
        /* What the user does is not the form's call: it stays out of the call log. */
        const int32_t recording = headless_recording_calls();
        headless_record_calls(0);
        for (const auto &text : step.texts)
            screen_set_field_text(screen, text.second.c_str(), text.first);
        // Moving comes after typing, so the key arrives with this field as the current one.
        if (step.field >= 0)
            screen_goto_field(screen, step.field);
        headless_record_calls(recording);
    });
    // All keys are queued before the export starts, because it returns only when its screen has
    // ended. One key per step makes key number n belong to steps[n].
    for (const Step &step : steps)
        headless_push_key(step.key);
    return create(out, &host.context);
}

std::vector<std::string> prompts()
{
    std::vector<std::string> texts;
    for (const std::string &line : log_lines_starting("screen_set_prompt("))
        texts.push_back(first_quoted(line));
    return texts;
}

std::vector<std::string> field_texts(Screen *screen, int32_t count)
{
    std::vector<std::string> texts;
    for (int32_t field = 0; field < count; ++field)
        texts.push_back(screen_field_text(screen, field));
    return texts;
}

/* The first quoted text of a call-log line, with its escapes undone. */
std::string first_quoted(const std::string &line)
{
    size_t at = line.find('"');
    std::string text;
    if (at == std::string::npos)
        return text;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        // The backslash is dropped and the character after it taken as it is, so an escaped quote
        // doesn't end the text. A logged USER\\NEWLOC.L01 comes back as USER\NEWLOC.L01.
        if (line[i] == '\\' && i + 1 < line.size())
            ++i;
        text += line[i];
    }
    return text;
}

std::vector<std::string> opened_paths()
{
    std::vector<std::string> paths;
    for (const std::string &line : log_lines_starting("scr_file_open("))
        paths.push_back(first_quoted(line));
    return paths;
}

std::vector<std::string> log_lines_starting(const std::string &start)
{
    std::vector<std::string> lines;
    std::istringstream log(headless_call_log());
    // Reads the log as it stands now, so only calls recorded since it was last cleared are found.
    // Callers include the opening bracket in start, which keeps out operations whose names merely
    // begin alike.
    for (std::string line; std::getline(log, line);)
        if (line.compare(0, start.size(), start) == 0)
            lines.push_back(line);
    return lines;
}

std::string with_initial_texts(const std::string &screen_file)
{
    std::istringstream in(screen_file);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        size_t first = line.find_first_not_of(" \t");
        bool field = first != std::string::npos && line.compare(first, 6, "field ") == 0;
        size_t quotes = 0;
        for (char c : line)
            quotes += c == '"';
        // Two quote marks mean that the line has a single quoted text and no initial one; a field
        // line with four already has its own and is left alone.
        if (field && quotes == 2)
            line += " \"X\"";
        out += line + "\n";
    }
    return out;
}

std::string with_code_field_width(const std::string &screen_file, int width)
{
    const std::string code_field = "\"########\" my_string_funcs";
    std::string text = screen_file;
    size_t at = text.find(code_field);
    if (at == std::string::npos)
        throw std::runtime_error("no 8-wide text field in the screen file");
    // The 10 characters replaced are the eight # signs and their two quotes; a width of 12 puts 14
    // characters there.
    text.replace(at, 10, "\"" + std::string((size_t)width, '#') + "\"");
    return text;
}

// In the first case two blanks and six letters fill the 8 characters, so G to J are dropped; in
// the second, one blank leaves room for seven letters.
const std::vector<WideCode> wide_code_cases = {
    {"  ABCDEFGHIJ", "ABCDEF"},
    {" ABCDEFGHIJK", "ABCDEFG"},
    {"ABCDEFGHIJKL", "ABCDEFGH"},
    {"       XYZ", "X"}, /* seven blanks: X is the 8th character, Y and Z lie beyond */
};

std::string shipped_screen(const std::string &name)
{
    return test_common::read_all(std::string(FORMS_SCREENS_DIR) + "/USER/" + name);
}

} // namespace form_test
