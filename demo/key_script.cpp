/* Parsing of key scripts (format: key_script.h). The scanner cuts the script into tokens, keeping
 * each one's line number for messages (a token ends at white space, except inside the quotes of a
 * text); then each token gives its keys, a mouse event taking the numbers after it. */
#include "demo/key_script.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

#include "host/keys.h"
#include "platform/codepage/codepage.h"
#include "platform/screen/headless.h"

namespace {

// Turns a written key script into the list of key codes to be typed. key_script_parse skips blanks
// and # comments and cuts the rest into tokens; split_repeat parts a token's repeat count from its
// name, and token_keys turns the name into codes, which are then added as often as the count says.
// A name is a quoted text, a hexadecimal code or an entry of the table. The first token that
// cannot be read ends the parse with a message.
struct NamedKey {
    const char *name; /* as written in a script, compared without case */
    int32_t code;     /* 16-bit PC key code */
};

const NamedKey named_keys[] = {
    {"Enter", KEY_ENTER},
    {"Return", KEY_ENTER},
    {"Enter2", KEY_ENTER_ALT},
    {"Esc", KEY_ESCAPE},
    {"Escape", KEY_ESCAPE},
    {"Tab", KEY_TAB},
    {"ShiftTab", KEY_SHIFT_TAB},
    {"BackTab", KEY_SHIFT_TAB},
    {"Up", KEY_UP},
    {"Down", KEY_DOWN},
    {"Left", KEY_LEFT},
    {"Right", KEY_RIGHT},
    {"Home", KEY_HOME},
    {"End", KEY_END},
    {"PgUp", KEY_PGUP},
    {"PageUp", KEY_PGUP},
    {"PgDn", KEY_PGDN},
    {"PageDown", KEY_PGDN},
    {"Backspace", KEY_BACKSPACE},
    {"Insert", KEY_INSERT},
    {"Ins", KEY_INSERT},
    {"Delete", KEY_DELETE},
    {"Del", KEY_DELETE},
    {"Space", 0x0020},
    {"F1", 0x3B00},
    {"F2", 0x3C00},
    {"F3", 0x3D00},
    {"F4", 0x3E00},
    {"F5", 0x3F00},
    {"F6", 0x4000},
    {"F7", 0x4100},
    {"F8", 0x4200},
    {"F9", 0x4300},
    {"F10", KEY_F10},
};

// split_repeat takes at most 3 digits to match this; a limit above 999 needs that check changed
// too.
const int max_repeat = 999;

/* Mouse events: their names, and whether a row and a column follow. */
struct NamedMouse {
    const char *name;
    int32_t kind;    /* HEADLESS_MOUSE_* */
    bool positioned; /* ROW COLUMN follow */
};

const NamedMouse named_mouse[] = {
    {"click", HEADLESS_MOUSE_CLICK, true},
    {"double-click", HEADLESS_MOUSE_DOUBLE_CLICK, true},
    {"wheel-up", HEADLESS_MOUSE_WHEEL_UP, false},
    {"wheel-down", HEADLESS_MOUSE_WHEEL_DOWN, false},
};

const NamedMouse *find_mouse(const std::string &name)
{
    for (const NamedMouse &mouse : named_mouse)
        if (strcasecmp(mouse.name, name.c_str()) == 0)
            return &mouse;
    return NULL;
}

/* A token of the script and the line it stands on. */
struct Token {
    std::string text; /* as written, quotes and repeat count included */
    int line;         /* from 1, for messages */
};

std::string at_line(int line, const std::string &what)
{
    return "line " + std::to_string(line) + ": " + what;
}

/* One token's keys, without repetition. Returns 0, or 1 with a message. */
int token_keys(const std::string &token, const CodePage &page, std::vector<int32_t> *keys,
               std::string *why)
{
    if (token.compare(0, 5, "text:") == 0) {
        std::string body = token.substr(5);
        if (body.size() < 2 || body.front() != '"' || body.back() != '"') {
            *why = "a text is written text:\"...\"";
            return 1;
        }
        std::string text;
        for (size_t i = 1; i + 1 < body.size(); ++i) {
            if (body[i] == '\\' && i + 2 < body.size() &&
                (body[i + 1] == '"' || body[i + 1] == '\\'))
                ++i;
            text += body[i];
        }
        std::string typed;
        CodepageMiss miss;
        if (!codepage_from_utf8(page, text, &typed, &miss)) {
            *why = codepage_miss_text(page, miss, true);
            return 1;
        }
        for (char c : typed)
            keys->push_back((unsigned char)c);
        return 0;
    }
    if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        std::string digits = token.substr(2);
        bool hex = digits.size() <= 4;
        for (char c : digits)
            hex = hex && isxdigit((unsigned char)c);
        if (!hex) {
            *why = "a key code is 0x followed by 1 to 4 hexadecimal digits";
            return 1;
        }
        keys->push_back((int32_t)strtol(digits.c_str(), NULL, 16));
        return 0;
    }
    int32_t code = key_script_named(token);
    if (code < 0) {
        *why = "unknown key";
        return 1;
    }
    keys->push_back(code);
    return 0;
}

/* Splits "NAME*N" into the name and N; a token without a repeat count gives 1. The star is
 * looked for after the closing quote of a text, so a text may hold stars. */
int split_repeat(const std::string &token, std::string *name, int *count, std::string *why)
{
    size_t from = 0;
    if (token.compare(0, 5, "text:") == 0) {
        size_t close = token.rfind('"');
        from = close == std::string::npos || close < 6 ? token.size() : close;
    }
    size_t star = token.find('*', from);
    *name = token.substr(0, star);
    *count = 1;
    if (star == std::string::npos)
        return 0;
    std::string digits = token.substr(star + 1);
    bool number = !digits.empty() && digits.size() <= 3;
    for (char c : digits)
        number = number && isdigit((unsigned char)c);
    *count = number ? atoi(digits.c_str()) : 0;
    if (*count < 1 || *count > max_repeat) {
        *why = "a repeat count is *1 to *" + std::to_string(max_repeat);
        return 1;
    }
    return 0;
}

/* A whole number from 0 to high, written in decimal digits, or -1. */
int place_number(const std::string &text, int high)
{
    if (text.empty() || text.size() > 3)
        return -1;
    for (char c : text)
        if (!isdigit((unsigned char)c))
            return -1;
    int value = atoi(text.c_str());
    return value <= high ? value : -1;
}

/* Splits the script into tokens: white space separates them, except inside the quotes of a
 * text; '#' outside a text starts a comment to the end of the line. Returns 0, or 1 with a
 * message. */
int tokenize(const std::string &script, std::vector<Token> *tokens, std::string *error)
{
    int line = 1;
    size_t i = 0;
    while (i < script.size()) {
        char c = script[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (isspace((unsigned char)c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < script.size() && script[i] != '\n')
                ++i;
            continue;
        }
        /* One token: up to white space, with the quotes of a text kept together. */
        size_t start = i;
        bool quoted = false;
        while (i < script.size()) {
            char d = script[i];
            if (quoted && d == '\\' && i + 1 < script.size() && script[i + 1] != '\n') {
                i += 2;
                continue;
            }
            if (d == '"' && script.compare(start, 5, "text:") == 0)
                quoted = !quoted;
            else if (!quoted && isspace((unsigned char)d))
                break;
            else if (d == '\n')
                break;
            ++i;
        }
        std::string token = script.substr(start, i - start);
        if (quoted) {
            *error = at_line(line, "text without its closing quote: " + token);
            return 1;
        }
        tokens->push_back({token, line});
    }
    return 0;
}

} // namespace

int32_t key_script_named(const std::string &name)
{
    for (const NamedKey &key : named_keys)
        if (strcasecmp(key.name, name.c_str()) == 0)
            return key.code;
    return -1;
}

int key_script_parse(const std::string &script, const CodePage &page, std::vector<int32_t> *keys,
                     std::string *error)
{
    std::vector<Token> tokens;
    if (tokenize(script, &tokens, error) != 0)
        return 1;
    std::vector<int32_t> parsed;
    for (size_t t = 0; t < tokens.size(); ++t) {
        const Token &token = tokens[t];
        std::string name, why;
        int count = 0;
        std::vector<int32_t> once;
        if (split_repeat(token.text, &name, &count, &why) != 0) {
            *error = at_line(token.line, why + ": " + token.text);
            return 1;
        }
        if (const NamedMouse *mouse = find_mouse(name)) {
            int row = 0, column = 0;
            if (mouse->positioned) {
                row = t + 1 < tokens.size() ? place_number(tokens[t + 1].text, 24) : -1;
                column = t + 2 < tokens.size() ? place_number(tokens[t + 2].text, 79) : -1;
                if (row < 0 || column < 0) {
                    *error = at_line(token.line, std::string(mouse->name) +
                                                     " takes a row from 0 to 24 and a column "
                                                     "from 0 to 79, as the screen shows them (" +
                                                     mouse->name + " 7 10): " + token.text);
                    return 1;
                }
                t += 2;
            }
            once.push_back(headless_mouse(mouse->kind, row, column));
        } else if (token_keys(name, page, &once, &why) != 0) {
            *error = at_line(token.line, why + ": " + token.text);
            return 1;
        }
        for (int n = 0; n < count; ++n)
            parsed.insert(parsed.end(), once.begin(), once.end());
    }
    keys->insert(keys->end(), parsed.begin(), parsed.end());
    return 0;
}
