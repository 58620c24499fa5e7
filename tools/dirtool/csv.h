/* CSV as RFC 4180 has it: fields separated by commas, records ended by CRLF (a bare LF is read
 * as well), a field that holds the separator, a quote, a CR or an LF (or starts or ends with a
 * blank) is written in double quotes with its quotes doubled. The separator may be another byte
 * (';' as spreadsheets write it where the comma is the decimal point, or a tab). Fields are
 * bytes: nothing is trimmed or translated here, except that a UTF-8 byte-order mark (EF BB BF) at
 * the very start of the input, which spreadsheets write, is not part of the first field.
 *
 * The reader holds one record at a time, and within the limits it is given (CsvLimits): a record
 * with more fields than they allow, or a field longer than its limit, is refused as soon as the
 * byte past the limit is read, so that a line of any length is read in bounded memory. */
#ifndef TOOLS_DIRTOOL_CSV_H
#define TOOLS_DIRTOOL_CSV_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

/* What a record may hold. The refusals are what the reader's error says after "line N: ". */
struct CsvLimits {
    size_t most_fields = SIZE_MAX;  /* fields of a record */
    std::string too_many;           /* the refusal of a record with more */
    std::vector<size_t> most_bytes; /* bytes of field i (past its end: other_bytes) */
    std::vector<std::string>
        too_long; /* the refusal of a longer field i (past its end: other_too_long) */
    size_t other_bytes = SIZE_MAX; /* bytes of a field past most_bytes */
    std::string other_too_long;    /* its refusal */
};

/* Reads records one at a time from a stream that stays the caller's. */
class CsvReader {
public:
    explicit CsvReader(FILE *in, char separator = ',') : in_(in), separator_(separator) {}

    /* The limits of the records read from now on (none until this is called). */
    void limit(const CsvLimits &limits) { limits_ = limits; }

    /* Reads the next record into fields. Returns 1 for a record (its first line in *line), 0 at
     * the end of the input, -1 for malformed input, a record past the limits or input that could
     * not be read (a read error is never taken for the end of the input; the reason, naming the
     * line, in *error). */
    int next(std::vector<std::string> *fields, long *line, std::string *error);

private:
    int get();
    void unget(int c);
    void skip_byte_order_mark();
    int ended(int got, std::string *error) const;
    /* Appends c to the field'th field's text; false, with the refusal, past its limit. */
    bool append(std::string *text, size_t field, char c, long line, std::string *error) const;

    FILE *in_;             /* the input */
    char separator_;       /* between fields */
    CsvLimits limits_;     /* of each record */
    long line_ = 1;        /* line of the next byte */
    bool started_ = false; /* the start of the input has been looked at for a byte-order mark */
    int pushed_[3];        /* bytes read ahead, the next one last */
    int pushed_count_ = 0; /* of pushed_ */
    int read_error_ = 0;   /* errno of a failed read, or 0 */
};

/* The separator as a message names it: "a comma", "a tab", "a ';'". */
std::string csv_separator_name(char separator);

/* Appends one field to out, quoted when it must be. */
void csv_append_field(std::string *out, const std::string &field, char separator = ',');

/* Appends the fields as one record, ended by CRLF. */
void csv_append_record(std::string *out, const std::vector<std::string> &fields,
                       char separator = ',');

#endif
