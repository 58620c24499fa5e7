/* Menus: a layout of labels and fields built by menu_printf, turned into a screen by
 * screen_from_menu.
 *
 * A menu_printf format is read left to right from the menu's current position:
 *   @p[R,C]     moves to content row R, column C; R and C are decimal numbers or %d (an int
 *               argument each)
 *   @f[TMPL]    adds a field whose template is TMPL (up to the next ']'; '#' is a data position,
 *               any other character is shown as it is); takes two arguments, a char pointer whose
 *               text initialises the field (may be null) and a const FieldBehaviour *; the
 *               position then moves right by the template's length
 *   @@          a literal '@'
 *   other text  a label at the current position, which moves right by its length; %d (int), %s
 *               (NUL-terminated text) and %% are expanded in it
 * A format is applied whole or not at all: it is first checked (against a copy of the
 * arguments), and a format with an unknown directive, an unclosed bracket, a bad number, a
 * control character or a position outside the content plane is ignored. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "platform/screen/call_log.h"
#include "platform/screen/internal.h"

using namespace cscape;

namespace {

enum { LABEL_ARGUMENT_MAX = 1000 }; /* longest text that a %s in a label may bring */

/* One pass over a format: with `apply` false it only checks (and builds the log text), with
 * `apply` true it adds to the menu. Returns false on a malformed format. */
class FormatPass {
public:
    FormatPass(Menu *menu, bool apply, va_list *args)
        : menu_(menu), apply_(apply), args_(args), logging_(call_log_on()), row_(menu->row),
          column_(menu->column)
    {
    }

    bool run(const char *format)
    {
        const char *p = format;
        while (*p != '\0') {
            if (p[0] == '@' && p[1] == '@') {
                label_ += '@';
                p += 2;
            } else if (p[0] == '@' && p[1] == 'p' && p[2] == '[') {
                if (!flush_label() || !position(p + 3, &p))
                    return false;
            } else if (p[0] == '@' && p[1] == 'f' && p[2] == '[') {
                if (!flush_label() || !field(p + 3, &p))
                    return false;
            } else if (p[0] == '@') {
                return false;
            } else if (p[0] == '%') {
                if (!conversion(p, &p))
                    return false;
            } else if (static_cast<unsigned char>(p[0]) < 0x20) {
                return false;
            } else { /* a run of plain characters, taken whole */
                const char *run = p;
                while (*p != '\0' && *p != '@' && *p != '%' &&
                       static_cast<unsigned char>(*p) >= 0x20)
                    ++p;
                label_.append(run, static_cast<size_t>(p - run));
                if (logging_)
                    shown_.append(run, static_cast<size_t>(p - run));
            }
        }
        if (!flush_label())
            return false;
        if (apply_) {
            menu_->row = row_;
            menu_->column = column_;
        }
        return true;
    }

    /* What the call log shows (kept only while it is on): the format with its numbers and texts
     * filled in, then the pointer arguments of its fields. */
    std::string shown() const { return shown_; }
    std::string pointer_arguments() const { return pointers_; }

private:
    bool flush_label()
    {
        if (label_.empty())
            return true;
        int64_t end = static_cast<int64_t>(column_) + static_cast<int64_t>(label_.size());
        if (end > CONTENT_MAX_COLUMNS)
            return false;
        if (apply_) {
            Label label;
            label.row = row_;
            label.column = column_;
            label.text = label_;
            menu_->layout.labels.push_back(label);
        }
        column_ = static_cast<int32_t>(end);
        label_.clear();
        return true;
    }

    /* A %d, %s or %% inside label text. */
    bool conversion(const char *p, const char **rest)
    {
        if (p[1] == '%') {
            label_ += '%';
            if (logging_)
                shown_ += '%';
        } else if (p[1] == 'd') {
            char digits[24];
            snprintf(digits, sizeof digits, "%d", va_arg(*args_, int));
            label_ += digits;
            if (logging_)
                shown_ += digits;
        } else if (p[1] == 's') {
            const char *text = va_arg(*args_, const char *);
            if (text == nullptr)
                text = "";
            size_t length = 0;
            while (length <= LABEL_ARGUMENT_MAX && text[length] != '\0')
                ++length;
            if (length > LABEL_ARGUMENT_MAX)
                return false;
            for (size_t i = 0; i < length; ++i)
                if (static_cast<unsigned char>(text[i]) < 0x20)
                    return false;
            label_.append(text, length);
            if (logging_)
                shown_.append(text, length);
        } else {
            return false;
        }
        *rest = p + 2;
        return true;
    }

    /* A coordinate of @p: decimal digits or %d, ending at `stop`. */
    bool coordinate(const char *p, char stop, int32_t limit, int32_t *value, const char **rest)
    {
        int64_t v = 0;
        if (p[0] == '%' && p[1] == 'd') {
            v = va_arg(*args_, int);
            p += 2;
        } else {
            if (*p < '0' || *p > '9')
                return false;
            while (*p >= '0' && *p <= '9') {
                v = v * 10 + (*p - '0');
                if (v >= limit)
                    return false;
                ++p;
            }
        }
        if (*p != stop || v < 0 || v >= limit)
            return false;
        *value = static_cast<int32_t>(v);
        *rest = p + 1;
        return true;
    }

    bool position(const char *p, const char **rest)
    {
        int32_t row = 0, column = 0;
        if (!coordinate(p, ',', CONTENT_MAX_ROWS, &row, &p) ||
            !coordinate(p, ']', CONTENT_MAX_COLUMNS, &column, &p))
            return false;
        row_ = row;
        column_ = column;
        if (logging_) {
            char buffer[48];
            snprintf(buffer, sizeof buffer, "@p[%ld,%ld]", static_cast<long>(row),
                     static_cast<long>(column));
            shown_ += buffer;
        }
        *rest = p;
        return true;
    }

    bool field(const char *p, const char **rest)
    {
        const char *close = strchr(p, ']');
        if (close == nullptr || close == p)
            return false;
        size_t length = static_cast<size_t>(close - p);
        if (length > TEMPLATE_MAX ||
            static_cast<int64_t>(column_) + static_cast<int64_t>(length) > CONTENT_MAX_COLUMNS)
            return false;
        for (const char *q = p; q < close; ++q)
            if (static_cast<unsigned char>(*q) < 0x20)
                return false;
        const char *data = va_arg(*args_, const char *);
        const FieldBehaviour *behaviour = va_arg(*args_, const FieldBehaviour *);
        std::string tmpl(p, length);
        if (apply_)
            menu_->layout.fields.push_back(field_make(row_, column_, tmpl, behaviour, data));
        if (logging_) {
            shown_ += "@f[" + tmpl + "]";
            /* the data is the field's initial text, read as far as the field is wide */
            pointers_ +=
                ", " +
                (data != nullptr ? log_text(data, static_cast<size_t>(template_data_width(tmpl)))
                                 : std::string("NULL")) +
                ", " + log_behaviour(behaviour);
        }
        column_ += static_cast<int32_t>(length);
        *rest = close + 1;
        return true;
    }

    Menu *menu_;
    bool apply_;
    va_list *args_;
    bool logging_;         /* the call log is on: shown_ and pointers_ are kept for it */
    int32_t row_, column_; /* position as the pass goes */
    std::string label_;    /* label text gathered since the last directive */
    std::string shown_;
    std::string pointers_;
};

} /* namespace */

extern "C" {

Menu *HOST_CALL menu_create(void)
{
    Menu *menu = nullptr;
    if (!headless_take_failure("menu_create")) {
        try {
            menu = new Menu;
            handle_add(menu);
            menu->number = handle_next_number('M');
        } catch (const std::bad_alloc &) {
            delete menu;
            menu = nullptr;
        }
    }
    if (call_log_on())
        call_log_line("menu_create() = " + log_menu(menu));
    return menu;
}

void HOST_CALL menu_printf(Menu *menu, const char *format, ...)
{
    bool live = handle_live(menu) && format != nullptr;
    bool applied = false;
    std::string shown, pointers;
    if (live && !menu->finished) {
        va_list args;
        va_start(args, format);
        va_list check;
        va_copy(check, args);
        try {
            FormatPass checking(menu, false, &check);
            if (checking.run(format)) {
                shown = checking.shown();
                pointers = checking.pointer_arguments();
                FormatPass applying(menu, true, &args);
                applied = applying.run(format);
            }
        } catch (const std::bad_alloc &) {
            applied = false;
        }
        va_end(check);
        va_end(args);
    }
    if (call_log_on()) {
        if (applied)
            call_log_line("menu_printf(" + log_menu(menu) + ", " +
                          log_text(shown.c_str(), shown.size()) + pointers + ")");
        else
            call_log_line("menu_printf(" + log_menu(menu) + ", " + log_text(format) + ") ignored");
    }
}

void HOST_CALL menu_finish(Menu *menu)
{
    if (handle_live(menu))
        menu->finished = true;
    if (call_log_on())
        call_log_line("menu_finish(" + log_menu(menu) + ")");
}

/* The screen takes the menu's layout; the menu is gone afterwards, also when no screen could be
 * made, so that a caller that gives up on a null screen leaks nothing. */
Screen *HOST_CALL screen_from_menu(Menu *menu)
{
    std::string name = call_log_on() ? log_menu(menu) : std::string();
    Screen *screen = nullptr;
    if (handle_live(menu)) {
        if (!headless_take_failure("screen_from_menu"))
            screen = screen_make(std::move(menu->layout));
        handle_remove(menu);
        delete menu;
    }
    if (call_log_on())
        call_log_line("screen_from_menu(" + name + ") = " + log_screen(screen));
    return screen;
}

} /* extern "C" */
