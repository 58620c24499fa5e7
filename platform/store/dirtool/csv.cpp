/* CSV reading and writing for dirtool (see csv.h). The reader is a small state machine over the
 * bytes: outside a field, inside an unquoted field, inside quotes, and just after a closing quote
 * (where only a comma, a line end or the end of input may follow). */
#include "platform/store/dirtool/csv.h"

int CsvReader::get()
{
    int c = pushed_count_ ? pushed_[--pushed_count_] : getc(in_);
    if (c == '\n')
        ++line_;
    return c;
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
        return ferror(in_) ? (*error = "cannot read the input", -1) : 0;

    std::string field;
    for (;;) {
        if (c == '"' && field.empty()) {
            long opened = line_;
            for (;;) { /* inside quotes */
                c = get();
                if (c == EOF) {
                    *error = "line " + std::to_string(opened) + ": a quoted field is not closed";
                    return -1;
                }
                if (c == '"') {
                    c = get();
                    if (c != '"')
                        break; /* closing quote; c is the byte after it */
                }
                field += static_cast<char>(c);
            }
            if (c == '\r') {
                int after = get();
                if (after != '\n' && after != EOF) {
                    *error = "line " + std::to_string(line_) + ": a CR without LF after a quote";
                    return -1;
                }
                c = '\n';
            }
            if (c != ',' && c != '\n' && c != EOF) {
                *error = "line " + std::to_string(line_) +
                         ": only a comma or a line end may follow a closing quote";
                return -1;
            }
        } else {
            while (c != ',' && c != '\n' && c != EOF) { /* unquoted field */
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
                field += static_cast<char>(c);
                c = get();
            }
        }
        fields->push_back(field);
        field.clear();
        if (c != ',')
            return 1; /* a line end or the end of the input ends the record */
        c = get();
    }
}

void csv_append_field(std::string *out, const std::string &field)
{
    bool quote = !field.empty() && (field.front() == ' ' || field.back() == ' ');
    for (char c : field)
        quote = quote || c == ',' || c == '"' || c == '\r' || c == '\n';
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

void csv_append_record(std::string *out, const std::vector<std::string> &fields)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            *out += ',';
        csv_append_field(out, fields[i]);
    }
    *out += "\r\n";
}
