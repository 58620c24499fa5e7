/* The text of a target: its blanks and its redaction (see target.h). */
#include "platform/store/target.h"

#include <string.h>

#include "platform/store/hex.h"

namespace {

const char *const HIDDEN = "***";

bool word_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '%';
}

/* A word as libpq reads a URI's query keyword: %XX decoded; lower-cased for the test below. */
std::string decoded_lower(const std::string &word)
{
    std::string out;
    for (size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c == '%' && i + 2 < word.size() && hex_value(word[i + 1]) >= 0 &&
            hex_value(word[i + 2]) >= 0) {
            c = static_cast<char>(hex_value(word[i + 1]) * 16 + hex_value(word[i + 2]));
            i += 2;
        }
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

bool secret_word(const std::string &word)
{
    const std::string w = decoded_lower(word);
    return w.find("password") != std::string::npos || w.find("secret") != std::string::npos ||
           w.find("key") != std::string::npos;
}

/* The end of the value that starts at `at`: a quoted value up to its closing quote (a backslash
 * escapes the next character; an unclosed quote runs to the end), else up to the next blank. */
size_t value_end(const std::string &text, size_t at)
{
    if (at < text.size() && text[at] == '\'') {
        for (size_t i = at + 1; i < text.size(); ++i) {
            if (text[i] == '\\')
                ++i;
            else if (text[i] == '\'')
                return i + 1;
        }
        return text.size();
    }
    size_t i = at;
    while (i < text.size() && !target_blank(text[i]))
        ++i;
    return i;
}

/* Every `secret = value` pair's value hidden. */
std::string hide_secret_pairs(const std::string &text)
{
    std::string out;
    size_t copied = 0;
    for (size_t eq = text.find('='); eq != std::string::npos; eq = text.find('=', eq + 1)) {
        if (eq < copied)
            continue; /* inside a value hidden already */
        size_t word_end = eq;
        while (word_end > copied && target_blank(text[word_end - 1]))
            --word_end;
        size_t word_start = word_end;
        while (word_start > copied && word_char(text[word_start - 1]))
            --word_start;
        if (word_start == word_end || !secret_word(text.substr(word_start, word_end - word_start)))
            continue;
        size_t value = eq + 1;
        while (value < text.size() && target_blank(text[value]))
            ++value;
        const size_t end = value_end(text, value);
        out.append(text, copied, value - copied);
        out += HIDDEN;
        copied = end;
        eq = end > 0 ? end - 1 : 0;
    }
    return out + text.substr(copied);
}

/* The password of every `user:password@` hidden. */
std::string hide_user_passwords(const std::string &text)
{
    std::string out = text;
    const size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        const size_t start = scheme + 3, at = out.rfind('@');
        if (at != std::string::npos && at > start) {
            const size_t colon = out.find(':', start);
            if (colon != std::string::npos && colon < at)
                out.replace(colon + 1, at - colon - 1, HIDDEN);
        }
        return out;
    }
    /* without "://": each '@' with a `user:` before it, back to a '/' or a blank */
    for (size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at + 1)) {
        size_t start = at;
        while (start > 0 && out[start - 1] != '/' && !target_blank(out[start - 1]))
            --start;
        const size_t colon = out.find(':', start);
        if (colon != std::string::npos && colon < at && colon + 1 < at) {
            out.replace(colon + 1, at - colon - 1, HIDDEN);
            at = colon + 1 + strlen(HIDDEN);
        }
    }
    return out;
}

bool punctuation(char c) { return c != 0 && strchr("=:/@[]?&'\"", c) != nullptr; }

} // namespace

bool target_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string target_trimmed(const char *target)
{
    if (!target)
        return "";
    const char *start = target;
    while (target_blank(*start))
        ++start;
    const char *end = start + strlen(start);
    while (end > start && target_blank(end[-1]))
        --end;
    return std::string(start, static_cast<size_t>(end - start));
}

std::string target_redacted(const std::string &text)
{
    return hide_user_passwords(hide_secret_pairs(text));
}

std::string target_reason_redacted(const std::string &reason)
{
    std::string text = reason.substr(0, reason.find('\n'));
    while (!text.empty() && target_blank(text.back()))
        text.pop_back();
    /* the trailing `: "..."`: the whole string, or the token that failed */
    if (text.size() >= 2 && text.back() == '"') {
        const size_t open = text.rfind('"', text.size() - 2);
        if (open != std::string::npos && open >= 2 && text.compare(open - 2, 2, ": ") == 0)
            text.erase(open - 2);
    }
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') {
            out += text[i];
            continue;
        }
        const size_t close = text.find('"', i + 1);
        if (close == std::string::npos) { /* an unmatched quote: nothing after it is shown */
            out += "\"***\"";
            break;
        }
        const bool sign = close == i + 2 && punctuation(text[i + 1]);
        out += sign ? text.substr(i, 3) : std::string("\"***\"");
        i = close;
    }
    return out;
}
