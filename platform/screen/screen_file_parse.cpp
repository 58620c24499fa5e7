/* The screen-file parser (screen_file_parse.h): a file's text, line by line, into its screen
 * definitions. A line is cut into tokens (words and quoted texts, '#' starting a comment), its
 * directive checked for the number and kind of its parts, and every name that stands for a
 * handler or a field behaviour looked up in the caller's registry, group markers ("$...") never
 * matching. Texts of a file that says its code page are recoded to the screen library's. */
#include "platform/screen/screen_file_parse.h"

#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/screen/diagnostics.h"
#include "platform/screen/internal.h"

namespace cscape {

namespace {

// The limits are inclusive: a line of 1000 bytes passes and one of 1001 is refused. The two counts
// are tested before an item is added, so the 100th screen is accepted and the 101st is not.
// Lengths are in bytes, one per character in a single-byte code page.
enum {
    LINE_MAX_BYTES = 1000, /* longer lines are refused */
    NAME_MAX_BYTES = 64,   /* screen and registry names */
    TEXT_MAX_BYTES = 200,  /* titles, prompts, labels, initial texts */
    SCREENS_MAX = 100,     /* screens in one file */
    // Labels and fields are counted apart, so one screen may hold 500 of each.
    ITEMS_MAX = 500,       /* labels, and fields, in one screen */
};

// The quoted flag is kept because the same characters mean different things with and without
// quotes: number() and name() refuse a quoted token, and text() refuses a bare word.
struct Token {
    bool quoted;      /* a "..." text rather than a word */
    std::string text; /* unescaped */
};

/* Builds a file's definitions line by line; the first problem stops it with a message. */
class Parser {
public:
    // The registry is kept as a pointer, not copied, so it must stay valid until parse() returns.
    Parser(const std::string &path, const HandlerEntry *registry) : path_(path), registry_(registry)
    {
    }

    // The caller's vector is written only after the whole file has passed, so a refused file
    // leaves it as it was. Only line_ is reset here, not the code page flags or the collected
    // screens, so one Parser serves one file.
    bool parse(const std::string &data, std::vector<ScreenDefinition> *screens)
    {
        size_t start = 0;
        line_ = 0;
        // A newline at the very end starts no further line: "a\nb\n" counts as two lines. A last
        // line without a newline is still parsed.
        while (start < data.size()) {
            size_t end = data.find('\n', start);
            if (end == std::string::npos)
                end = data.size();
            ++line_;
            size_t length = end - start;
            // One carriage return before the newline is dropped, so files with Windows line ends
            // parse alike and the return does not count towards the limit. The length test keeps
            // an empty line from looking at a byte before its own start.
            if (length > 0 && data[end - 1] == '\r')
                --length;
            if (length > LINE_MAX_BYTES)
                return fail("line longer than " + std::to_string(LINE_MAX_BYTES) + " characters");
            if (!parse_line(data.substr(start, length)))
                return false;
            // For a last line without a newline, end is data.size(), so start passes the size and
            // the loop stops.
            start = end + 1;
        }
        // The message points to the line where the unfinished screen began, which is more use than
        // the end of the file.
        if (open_)
            return fail_at(screens_.back().line,
                           "screen \"" + screens_.back().name + "\" has no \"end\"");
        if (screens_.empty())
            return fail_at(line_, "the file holds no screen");
        *screens = std::move(screens_);
        return true;
    }

private:
    // The result is false in each case, so a check can report and give up in one return statement,
    // and the false then travels up to parse().
    bool fail_at(int32_t line, const std::string &problem)
    {
        diagnostic("scr_file_open: %s:%ld: %s", path_.c_str(), static_cast<long>(line),
                   problem.c_str());
        return false;
    }
    bool fail(const std::string &problem) { return fail_at(line_, problem); }

    // Cuts one line into tokens, appending to *tokens. A '#' begins a comment only where a new
    // token could begin: ab#c is a single word, and a '#' between quotes is part of the text.
    // Control characters are refused outside comments, except the tab, which separates tokens but
    // may not stand in a text.
    bool tokenize(const std::string &line, std::vector<Token> *tokens)
    {
        size_t i = 0;
        while (i < line.size()) {
            // Read as unsigned, because with a signed char a byte from 0x80 up would be negative
            // and count as a control character.
            unsigned char c = static_cast<unsigned char>(line[i]);
            if (c == ' ' || c == '\t') {
                ++i;
            } else if (c < 0x20 || c == 0x7F) {
                return fail("control character (code " + std::to_string(c) + ")");
            } else if (c == '#') {
                return true; /* a comment to the end of the line */
            } else if (c == '"') {
                Token token = {true, std::string()};
                ++i;
                // The loop is left, other than by an error, only at the closing quote, with i
                // still on it; the step after the loop moves past it.
                for (;;) {
                    if (i >= line.size())
                        return fail("text not closed with '\"'");
                    unsigned char t = static_cast<unsigned char>(line[i]);
                    if (t < 0x20 || t == 0x7F)
                        return fail("control character (code " + std::to_string(t) + ") in a text");
                    if (t == '"')
                        break;
                    // The backslash is skipped and the character after it is added below without
                    // being tested again, so an escaped quote does not end the text: "a\"b" yields
                    // a"b.
                    if (t == '\\') {
                        if (i + 1 >= line.size() || (line[i + 1] != '"' && line[i + 1] != '\\'))
                            return fail("only \\\" and \\\\ may follow a backslash in a text");
                        ++i;
                    }
                    token.text += line[i++];
                }
                ++i;
                // A text needs a blank or the end of the line after it, so "a"b and "a"#b are
                // refused.
                if (i < line.size() && line[i] != ' ' && line[i] != '\t')
                    return fail("text must be followed by a blank");
                tokens->push_back(token);
            } else {
                Token token = {false, std::string()};
                // A quote ends a word without being consumed, so title"Main" gives the word title
                // and then the text Main, as if a blank stood between them.
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"') {
                    unsigned char t = static_cast<unsigned char>(line[i]);
                    if (t < 0x20 || t == 0x7F)
                        return fail("control character (code " + std::to_string(t) + ")");
                    token.text += line[i++];
                }
                tokens->push_back(token);
            }
        }
        return true;
    }

    // Accepts plain decimal digits only, so a sign is refused. Both low and high are allowed
    // values, and `what` names the part in the messages.
    bool number(const Token &token, int32_t low, int32_t high, const char *what, int32_t *value)
    {
        const std::string &t = token.text;
        // At most six digits get through, so the value is 999999 or less and strtol cannot
        // overflow. Leading zeros count as digits but do not mean octal: 010 is ten.
        if (token.quoted || t.empty() || t.size() > 6 ||
            t.find_first_not_of("0123456789") != std::string::npos)
            return fail(std::string(what) + " must be a number, not \"" + t + "\"");
        long v = strtol(t.c_str(), nullptr, 10);
        if (v < low || v > high)
            return fail(std::string(what) + " " + t + " is outside " + std::to_string(low) +
                        " to " + std::to_string(high));
        *value = static_cast<int32_t>(v);
        return true;
    }

    // `what` is more than a word for the message here: the exact name "template" lifts the length
    // limit, so the call in add_field must keep that spelling. A template is bounded there by the
    // content's width instead.
    bool text(const Token &token, const char *what, std::string *value)
    {
        if (!token.quoted)
            return fail(std::string(what) + " must be a text in double quotes");
        if (token.text.size() > TEXT_MAX_BYTES && std::string(what) != "template")
            return fail(std::string(what) + " longer than " + std::to_string(TEXT_MAX_BYTES) +
                        " characters");
        *value = token.text;
        // Recoding swaps byte for byte, so the length checked above still holds afterwards.
        recode(value);
        return true;
    }

    /* A text of a file that says its code page, in the screen library's code page: the same
     * character where that page has it, else '?'. Both are single-byte pages, so a text keeps
     * its length (and a template its data positions). */
    void recode(std::string *text) const
    {
        if (!recoding_)
            return;
        const CodePage &to = display_codepage();
        for (char &c : *text) {
            unsigned char byte = static_cast<unsigned char>(c);
            // Bytes below 0x80 are taken to be the same in both pages and stay untouched.
            if (byte < 0x80)
                continue;
            int mapped = codepage_byte(to, codepage_char(file_page_, byte));
            c = static_cast<char>(mapped < 0 ? '?' : mapped);
        }
    }

    /* "codepage N" before the first screen: the file's texts are in code page N. */
    bool set_codepage(const std::vector<Token> &tokens)
    {
        if (!count(tokens, 2, 2, "codepage NUMBER"))
            return false;
        if (!screens_.empty() || open_)
            return fail("\"codepage\" must come before the first screen");
        if (said_codepage_)
            return fail("\"codepage\" given twice");
        // Set before the number is checked, which does no harm because a bad number ends the
        // parse.
        said_codepage_ = true;
        int32_t number_given = 0;
        if (!number(tokens[1], 0, 65535, "code page", &number_given))
            return false;
        // Tested ahead of any loading, so an unknown number is refused even where no recoding
        // would take place.
        if (!codepage_known(number_given))
            return fail("code page " + tokens[1].text + " is not one of " + codepage_names());
        // The reason for a failed load is dropped: recoding_ is then false and the texts keep
        // their bytes.
        std::string why;
        /* Without conversion in this build (or in the same page) the bytes stay as they are. */
        recoding_ = number_given != display_codepage().number &&
                    display_codepage().number != CODEPAGE_ASCII &&
                    codepage_load(number_given, &file_page_, &why);
        return true;
    }

    // A name is a bare, non-empty word. Beyond the tokenizer's rules there is no restriction on
    // its characters, and case counts wherever names are compared.
    bool name(const Token &token, const char *what, std::string *value)
    {
        const std::string &t = token.text;
        if (token.quoted || t.empty())
            return fail(std::string(what) + " must be a name");
        if (t.size() > NAME_MAX_BYTES)
            return fail(std::string(what) + " longer than " + std::to_string(NAME_MAX_BYTES) +
                        " characters");
        *value = t;
        return true;
    }

    /* The registry entry of a name; group markers ("$...") are not names. */
    const HandlerEntry *lookup(const std::string &wanted)
    {
        // Without a registry no name is found. A file that uses only labels, titles and the like
        // still parses, while one that names a handler or a field behaviour is refused.
        if (registry_ == nullptr || wanted[0] == '$')
            return nullptr;
        // The registry ends at an entry whose three members are all null. An entry without a name
        // but with a function or data is stepped over and does not end the search. When a name
        // occurs twice, the first entry wins.
        for (const HandlerEntry *e = registry_;
             e->name != nullptr || e->function != nullptr || e->data != nullptr; ++e)
            if (e->name != nullptr && e->name[0] != '$' && wanted == e->name)
                return e;
        return nullptr;
    }

    // Serves window classes, borders, mouse handlers and key handlers alike. It tells a name
    // missing from the registry from one that is there without a function, for example an entry
    // that carries only a field behaviour.
    bool handler(const Token &token, const char *what, ScreenHandler *value)
    {
        std::string wanted;
        if (!name(token, what, &wanted))
            return false;
        const HandlerEntry *entry = lookup(wanted);
        if (entry == nullptr)
            return fail(std::string(what) + " \"" + wanted + "\" is not in the registry");
        if (entry->function == nullptr)
            return fail(std::string(what) + " \"" + wanted + "\" names no handler in the registry");
        *value = entry->function;
        return true;
    }

    // The counterpart of handler() for the entry's data slot. That slot has no type of its own, so
    // the registry must hold a FieldBehaviour under a name used here; nothing can check it.
    bool behaviour(const Token &token, const FieldBehaviour **value)
    {
        std::string wanted;
        if (!name(token, "field behaviour", &wanted))
            return false;
        const HandlerEntry *entry = lookup(wanted);
        if (entry == nullptr)
            return fail("field behaviour \"" + wanted + "\" is not in the registry");
        if (entry->data == nullptr)
            return fail("\"" + wanted + "\" names no field behaviour in the registry");
        *value = static_cast<const FieldBehaviour *>(entry->data);
        return true;
    }

    // The directive itself is counted, so a directive with one argument asks for 2 tokens.
    bool count(const std::vector<Token> &tokens, size_t low, size_t high, const char *usage)
    {
        if (tokens.size() < low || tokens.size() > high)
            return fail(std::string("usage: ") + usage);
        return true;
    }

    /* Directives that may appear once in a screen, one bit each. */
    bool once(ScreenDefinition &screen, unsigned bit, const std::string &directive)
    {
        // For instance, title (1) and position (4) leave 5 in given; a second title finds bit 1
        // set and is refused. A new directive of this kind needs a bit of its own.
        if (screen.given & bit)
            return fail("\"" + directive + "\" given twice for screen \"" + screen.name + "\"");
        screen.given |= bit;
        return true;
    }

    // Handles one line, with open_ and the last entry of screens_ as the state carried over from
    // earlier lines. A false result means that the problem has been reported and the file is to be
    // refused.
    bool parse_line(const std::string &line)
    {
        std::vector<Token> tokens;
        if (!tokenize(line, &tokens))
            return false;
        // Blank lines and lines holding only a comment are fine anywhere, inside a screen or
        // outside.
        if (tokens.empty())
            return true;
        if (tokens[0].quoted)
            return fail("a line must start with a directive");
        const std::string &directive = tokens[0].text;
        // These two directives come before the test for an open screen because both belong outside
        // one and report a wrong place themselves.
        if (directive == "codepage")
            return set_codepage(tokens);
        if (directive == "screen")
            return open_screen(tokens);
        if (!open_)
            return fail("\"" + directive + "\" outside a screen (expected \"screen NAME\")");
        // The reference stays valid to the end of this call, since only open_screen adds to
        // screens_ and it has returned above.
        ScreenDefinition &screen = screens_.back();
        if (directive == "end") {
            if (!count(tokens, 1, 1, "end"))
                return false;
            open_ = false;
            return true;
        }
        // The && chain stops at the first check that fails, so a bad line yields one message. The
        // same form is used for the directives below.
        if (directive == "title")
            return count(tokens, 2, 2, "title \"TEXT\"") && once(screen, 1u, directive) &&
                   text(tokens[1], "title", &screen.title);
        if (directive == "prompt")
            return count(tokens, 2, 2, "prompt \"TEXT\"") && once(screen, 2u, directive) &&
                   text(tokens[1], "prompt", &screen.prompt);
        // Rows and columns count from 0, so the highest value is one less than the display's size.
        if (directive == "position")
            return count(tokens, 3, 3, "position ROW COLUMN") && once(screen, 4u, directive) &&
                   number(tokens[1], 0, DISPLAY_ROWS - 1, "row", &screen.row) &&
                   number(tokens[2], 0, DISPLAY_COLUMNS - 1, "column", &screen.column);
        if (directive == "size") {
            // Tells scr_file_load to use the given width and height instead of the content's own
            // size. Setting it ahead of the checks is harmless, as a failed check refuses the
            // file.
            screen.sized = true;
            return count(tokens, 3, 3, "size WIDTH HEIGHT") && once(screen, 8u, directive) &&
                   number(tokens[1], 1, CONTENT_MAX_COLUMNS, "width", &screen.width) &&
                   number(tokens[2], 1, CONTENT_MAX_ROWS, "height", &screen.height);
        }
        if (directive == "class")
            return count(tokens, 2, 2, "class NAME") && once(screen, 16u, directive) &&
                   handler(tokens[1], "window class", &screen.window_class);
        if (directive == "border")
            return count(tokens, 2, 2, "border NAME") && once(screen, 32u, directive) &&
                   handler(tokens[1], "border", &screen.border);
        if (directive == "mouse")
            return count(tokens, 2, 2, "mouse NAME") && once(screen, 128u, directive) &&
                   handler(tokens[1], "mouse handler", &screen.mouse_handler);
        if (directive == "keys") {
            // handler() delivers a ScreenHandler, so the function passes through a local of that
            // type before it is stored as a KeyHandler.
            ScreenHandler function = nullptr;
            if (!count(tokens, 2, 2, "keys NAME") || !once(screen, 64u, directive) ||
                !handler(tokens[1], "key handler", &function))
                return false;
            /* A form's key handler sits in the registry's function slot under the generic type. */
            screen.key_handler = reinterpret_cast<KeyHandler>(function);
            return true;
        }
        if (directive == "label")
            return add_label(tokens, screen);
        if (directive == "field")
            return add_field(tokens, screen);
        return fail("unknown directive \"" + directive + "\"");
    }

    // The definition is built in a local and added only when its name has passed, so from then on
    // screens_.back() is the open screen that the following lines fill.
    bool open_screen(const std::vector<Token> &tokens)
    {
        if (open_)
            return fail("\"screen\" inside screen \"" + screens_.back().name +
                        "\" (missing \"end\")");
        if (!count(tokens, 2, 2, "screen NAME"))
            return false;
        ScreenDefinition screen;
        if (!name(tokens[1], "screen name", &screen.name))
            return false;
        // Names must be unique because scr_file_load picks the first definition that matches.
        // "Main" and "main" count as two names.
        for (const ScreenDefinition &other : screens_)
            if (other.name == screen.name)
                return fail("screen \"" + screen.name + "\" defined twice (first on line " +
                            std::to_string(other.line) + ")");
        if (screens_.size() >= SCREENS_MAX)
            return fail("more than " + std::to_string(SCREENS_MAX) + " screens");
        // Kept for the messages about a second definition and a missing "end".
        screen.line = line_;
        screens_.push_back(std::move(screen));
        open_ = true;
        return true;
    }

    bool add_label(const std::vector<Token> &tokens, ScreenDefinition &screen)
    {
        Label label;
        if (!count(tokens, 4, 4, "label ROW COLUMN \"TEXT\"") ||
            !number(tokens[1], 0, CONTENT_MAX_ROWS - 1, "row", &label.row) ||
            !number(tokens[2], 0, CONTENT_MAX_COLUMNS - 1, "column", &label.column) ||
            !text(tokens[3], "label", &label.text))
            return false;
        // A label may end exactly at the last column: starting at CONTENT_MAX_COLUMNS - 1, one
        // character fits and two do not. An empty text is accepted.
        if (label.column + static_cast<int32_t>(label.text.size()) > CONTENT_MAX_COLUMNS)
            return fail("label reaches past column " + std::to_string(CONTENT_MAX_COLUMNS));
        if (screen.layout.labels.size() >= ITEMS_MAX)
            return fail("more than " + std::to_string(ITEMS_MAX) + " labels in one screen");
        screen.layout.labels.push_back(label);
        return true;
    }

    // Checks a field completely before adding it. The screen's fields stay in file order, and the
    // first one becomes the current field when the screen is made.
    bool add_field(const std::vector<Token> &tokens, ScreenDefinition &screen)
    {
        int32_t row = 0, column = 0;
        std::string tmpl, initial;
        const FieldBehaviour *kind = nullptr;
        if (!count(tokens, 5, 6, "field ROW COLUMN \"TEMPLATE\" BEHAVIOUR [\"TEXT\"]") ||
            !number(tokens[1], 0, CONTENT_MAX_ROWS - 1, "row", &row) ||
            !number(tokens[2], 0, CONTENT_MAX_COLUMNS - 1, "column", &column) ||
            !text(tokens[3], "template", &tmpl) || !behaviour(tokens[4], &kind))
            return false;
        // A label may be empty, but a field needs at least one template character.
        if (tmpl.empty())
            return fail("empty field template");
        if (column + static_cast<int64_t>(tmpl.size()) > CONTENT_MAX_COLUMNS)
            return fail("field reaches past column " + std::to_string(CONTENT_MAX_COLUMNS));
        // The sixth token is optional; without it the field starts with an empty text.
        if (tokens.size() == 6) {
            if (!text(tokens[5], "initial text", &initial))
                return false;
            // Measured against the template's data positions, not its full length, so an initial
            // text can be too long even when it is shorter than the template.
            if (static_cast<int32_t>(initial.size()) > template_data_width(tmpl))
                return fail("initial text longer than the field's " +
                            std::to_string(template_data_width(tmpl)) + " data positions");
        }
        if (screen.layout.fields.size() >= ITEMS_MAX)
            return fail("more than " + std::to_string(ITEMS_MAX) + " fields in one screen");
        // Passing the text as a C string loses nothing, because the tokenizer refuses control
        // characters, NUL among them.
        screen.layout.fields.push_back(field_make(row, column, tmpl, kind, initial.c_str()));
        return true;
    }

    std::string path_;
    const HandlerEntry *registry_;
    // Counted from 1 as lines are read; fail() puts it in its messages.
    int32_t line_ = 0;
    bool open_ = false;          /* inside "screen" ... "end" */
    bool said_codepage_ = false; /* the file gave "codepage N" */
    bool recoding_ = false;      /* its texts are recoded from file_page_ */
    // Filled by codepage_load in set_codepage, and read by recode() only while recoding_ is true.
    CodePage file_page_;         /* the file's code page, when recoding_ */
    std::vector<ScreenDefinition> screens_;
};

} /* namespace */

// Makes a new Parser for each call, so nothing carries over between files. A bad_alloc is not
// caught here and passes to the caller; scr_file_open turns it into a message and a null result.
bool screen_file_parse(const std::string &path, const std::string &text,
                       const HandlerEntry *registry, std::vector<ScreenDefinition> *screens)
{
    Parser parser(path, registry);
    return parser.parse(text, screens);
}

} /* namespace cscape */
