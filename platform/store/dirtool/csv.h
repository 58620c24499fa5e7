/* CSV as RFC 4180 has it: fields separated by commas, records ended by CRLF (a bare LF is read
 * as well), a field that holds a comma, a quote, a CR or an LF (or starts or ends with a blank) is
 * written in double quotes with its quotes doubled. Fields are bytes: nothing is trimmed or
 * translated here, except that a UTF-8 byte-order mark (EF BB BF) at the very start of the input,
 * which spreadsheets write, is not part of the first field. */
#ifndef PLATFORM_STORE_DIRTOOL_CSV_H
#define PLATFORM_STORE_DIRTOOL_CSV_H

#include <stdio.h>

#include <string>
#include <vector>

/* Reads records one at a time from a stream that stays the caller's. */
class CsvReader {
public:
    explicit CsvReader(FILE *in) : in_(in) {}

    /* Reads the next record into fields. Returns 1 for a record (its first line in *line), 0 at
     * the end of the input, -1 for malformed input (the reason, naming the line, in *error). */
    int next(std::vector<std::string> *fields, long *line, std::string *error);

private:
    int get();
    void unget(int c);
    void skip_byte_order_mark();

    FILE *in_;             /* the input */
    long line_ = 1;        /* line of the next byte */
    bool started_ = false; /* the start of the input has been looked at for a byte-order mark */
    int pushed_[3];        /* bytes read ahead, the next one last */
    int pushed_count_ = 0; /* of pushed_ */
};

/* Appends one field to out, quoted when it must be. */
void csv_append_field(std::string *out, const std::string &field);

/* Appends the fields as one record, ended by CRLF. */
void csv_append_record(std::string *out, const std::vector<std::string> &fields);

#endif
