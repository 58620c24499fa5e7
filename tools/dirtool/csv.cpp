/* CSV reading and writing for dirtool (see csv.h). The reader is a small state machine over the
 * bytes: outside a field, inside an unquoted field, inside quotes, and just after a closing quote
 * (where only the separator, a line end or the end of input may follow). Each byte of a field is
 * checked against its limit before it is kept, and each separator against the record's. */
#include "tools/dirtool/csv.h"

#include <errno.h>
#include <string.h>

int CsvReader::get()
{
    int c = pushed_count_ ? pushed_[--pushed_count_] : getc(in_);
    if (c == '\n')
        ++line_;
    if (c == EOF && !read_error_ && ferror(in_))
        read_error_ = errno ? errno : EIO; /* not the end of the input: next() says so */
    return c;
}

/* A record, or the end of the input, unless reading failed on the way (that is no end). */
int CsvReader::ended(int got, std::string *error) const
{
    if (!read_error_)
        return got;
    *error = "line " + std::to_string(line_) + ": cannot read the input: " + strerror(read_error_);
    return -1;
}

/* Gives back a byte that get() delivered (at most three in a row). */
void CsvReader::unget(int c)
{
    if (c == EOF)
        return; /* the stream gives EOF again */
    if (c == '\n')
        --line_;
    pushed_[pushed_count_++] = c;
}

void CsvReader::skip_byte_order_mark()
{
    static const int MARK[3] = {0xEF, 0xBB, 0xBF};
    int read[3];
    int n = 0;
    while (n < 3 && (read[n] = get()) == MARK[n])
        ++n;
    if (n == 3)
        return;
    unget(read[n]); /* the byte that differs, then the ones before it */
    while (n > 0)
        unget(read[--n]);
}

bool CsvReader::append(std::string *text, size_t field, char c, long line, std::string *error) const
{
    const bool listed = field < limits_.most_bytes.size();
    if (text->size() >= (listed ? limits_.most_bytes[field] : limits_.other_bytes)) {
        *error = "line " + std::to_string(line) + ": " +
                 (listed && field < limits_.too_long.size() ? limits_.too_long[field]
                                                            : limits_.other_too_long);
        return false;
    }
    *text += c;
    return true;
}

int CsvReader::next(std::vector<std::string> *fields, long *line, std::string *error)
{
    fields->clear();
    if (!started_) {
        started_ = true;
        skip_byte_order_mark();
    }
    *line = line_;
    int c = get();
    if (c == EOF)
        return ended(0, error);

    const int separator = static_cast<unsigned char>(separator_);
    std::string field;
    for (;;) {
        const size_t at = fields->size(); /* the field being read */
        if (c == '"' && field.empty()) {
            long opened = line_;
            for (;;) { /* inside quotes */
                c = get();
                if (c == EOF) {
                    *error = "line " + std::to_string(opened) + ": a quoted field is not closed";
                    return ended(-1, error);
                }
                if (c == '"') {
                    c = get();
                    if (c != '"')
                        break; /* closing quote; c is the byte after it */
                }
                if (!append(&field, at, static_cast<char>(c), *line, error))
                    return -1;
            }
            if (c == '\r') {
                int after = get();
                if (after != '\n' && after != EOF) {
                    *error = "line " + std::to_string(line_) + ": a CR without LF after a quote";
                    return -1;
                }
                c = '\n';
            }
            if (c != separator && c != '\n' && c != EOF) {
                *error = "line " + std::to_string(line_) + ": only " +
                         csv_separator_name(separator_) +
                         " or a line end may follow a closing quote";
                return -1;
            }
        } else {
            while (c != separator && c != '\n' && c != EOF) { /* unquoted field */
                if (c == '"') {
                    *error = "line " + std::to_string(line_) +
                             ": a quote inside a field that does not start with one";
                    return -1;
                }
                if (c == '\r') {
                    int after = get();
                    if (after == '\n' || after == EOF) {
                        c = '\n';
                        break;
                    }
                    unget(after);
                }
                if (!append(&field, at, static_cast<char>(c), *line, error))
                    return -1;
                c = get();
            }
        }
        fields->push_back(field);
        field.clear();
        if (c != separator)
            return ended(1, error); /* a line end or the end of the input ends the record */
        if (fields->size() >= limits_.most_fields) {
            *error = "line " + std::to_string(*line) + ": " + limits_.too_many;
            return -1;
        }
        c = get();
    }
}

std::string csv_separator_name(char separator)
{
    switch (separator) {
    case ',': return "a comma";
    case '\t': return "a tab";
    default: return std::string("a '") + separator + "'";
    }
}

void csv_append_field(std::string *out, const std::string &field, char separator)
{
    bool quote = !field.empty() && (field.front() == ' ' || field.back() == ' ');
    for (char c : field)
        quote = quote || c == separator || c == '"' || c == '\r' || c == '\n';
    if (!quote) {
        *out += field;
        return;
    }
    *out += '"';
    for (char c : field) {
        if (c == '"')
            *out += '"';
        *out += c;
    }
    *out += '"';
}

void csv_append_record(std::string *out, const std::vector<std::string> &fields, char separator)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            *out += separator;
        csv_append_field(out, fields[i], separator);
    }
    *out += "\r\n";
}
