/* The CSV reader and writer of dirtool, and the field rules of its formats. */
#include <errno.h>
#include <string.h>

#include <algorithm>

#include "tests/store/support.h"
#include "tools/dirtool/csv.h"
#include "tools/dirtool/formats.h"

namespace store_test {
namespace {

using Records = std::vector<std::vector<std::string>>;

/* Reads all records of the text; the error (empty when none) and the line it was met on. */
Records read_all(const std::string &text, std::string *error, std::vector<long> *lines = nullptr,
                 char separator = ',', const CsvLimits *limits = nullptr)
{
    // fmemopen may refuse a size of 0, so an empty text is read from an empty temporary file. The
    // const_cast does no harm because the stream is opened for reading only.
    FILE *in =
        text.empty() ? tmpfile() : fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    Records out;
    if (!in) {
        *error = "cannot open the text as a stream";
        return out;
    }
    CsvReader reader(in, separator);
    if (limits)
        reader.limit(*limits);
    std::vector<std::string> fields;
    long line = 0;
    error->clear();
    int got;
    // A positive result is a record; the loop ends at the end of the input as well as at an error,
    // and only the error text tells the caller which it was.
    while ((got = reader.next(&fields, &line, error)) > 0) {
        out.push_back(fields);
        if (lines)
            lines->push_back(line);
    }
    fclose(in);
    return out;
}

struct ReadCase {
    const char *what;
    std::string input;
    Records expected;
    const char *error; /* start of the expected error, or null */
};

// Texts with a NUL are built with their length, or they would end there. A byte-order mark is
// dropped only when whole and at the very start: in "start of a mark only" the two bytes count as
// data, so the quote after them stands inside a field and is refused.
const ReadCase READS[] = {
    {"plain", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, nullptr},
    {"bare LF and no final line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, nullptr},
    {"empty fields", ",\r\n,,x\r\n", {{"", ""}, {"", "", "x"}}, nullptr},
    {"quoted comma, quote and line ends",
     "\"a,b\",\"say \"\"hi\"\"\",\"1\r\n2\"\r\n",
     {{"a,b", "say \"hi\"", "1\r\n2"}},
     nullptr},
    {"quoted empty", "\"\",x\r\n", {{"", "x"}}, nullptr},
    {"blanks kept", "  a  ,\" b \"\r\n", {{"  a  ", " b "}}, nullptr},
    {"NUL and high bytes kept",
     std::string("a\0b,\xE9\xFF\r\n", 8),
     {{std::string("a\0b", 3), "\xE9\xFF"}},
     nullptr},
    {"CR inside an unquoted field", "a\rb,c\r\n", {{"a\rb", "c"}}, nullptr},
    {"unclosed quote", "a\r\n\"open,\r\nmore\r\n", {{"a"}}, "line 2: a quoted field is not closed"},
    {"text after a closing quote", "\"a\"b,c\r\n", {}, "line 1: only a comma or a line end"},
    {"quote inside a bare field", "x,a\"b\r\n", {}, "line 1: a quote inside a field"},
    {"byte-order mark before a quoted field",
     "\xEF\xBB\xBF\"a,b\",c\r\nd\r\n",
     {{"a,b", "c"}, {"d"}},
     nullptr},
    {"byte-order mark before an unquoted field",
     "\xEF\xBB\xBF"
     "a,b\r\n",
     {{"a", "b"}},
     nullptr},
    {"byte-order mark alone", "\xEF\xBB\xBF", {}, nullptr},
    {"byte-order mark later is data",
     "a\r\n\xEF\xBB\xBF"
     "b\r\n",
     {{"a"},
      {"\xEF\xBB\xBF"
       "b"}},
     nullptr},
    {"start of a mark only", "\xEF\xBB\"q\",x\r\n", {}, "line 1: a quote inside a field"},
    {"first bytes of a mark, then a line end", "\xEF\xBB\nx\r\n", {{"\xEF\xBB"}, {"x"}}, nullptr},
};

TEST(Csv, ReadsRfc4180)
{
    for (const ReadCase &c : READS) {
        std::string error;
        Records got = read_all(c.input, &error);
        EXPECT_EQ(got, c.expected) << c.what;
        if (c.error) {
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        } else
            EXPECT_EQ(error, "") << c.what;
    }
}

TEST(Csv, RecordsNameTheirFirstLine)
{
    std::string error;
    std::vector<long> lines;
    read_all("a\r\n\"two\r\nlines\"\r\nc\r\n", &error, &lines);
    EXPECT_EQ(lines, (std::vector<long>{1, 2, 4}));
}

TEST(Csv, WrittenRecordsReadBack)
{
    const Records records = {{"plain", "with,comma", "with \"quotes\"", "line\r\nend", ""},
                             {" lead", "trail ", std::string("nul\0byte", 8), "\xFF"}};
    std::string text;
    for (const auto &r : records)
        csv_append_record(&text, r);
    // The first CR LF of the text is the one inside the quoted field "line\r\nend", not the
    // record's end, so the expected text stops in the middle of that field, its quote still open.
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "plain,\"with,comma\",\"with \"\"quotes\"\"\",\"line");
    std::string error;
    EXPECT_EQ(read_all(text, &error), records);
    EXPECT_EQ(error, "");
}

/* Another separator: it splits fields, and a field that holds it is quoted. */
TEST(Csv, OtherSeparators)
{
    const Records records = {{"a,b", "c;d", "e\tf", ""}, {"\"q\"", " x "}};
    // The comma, the semicolon and the tab each occur inside a field of the first record, so each
    // has to be quoted in its own round; the bar occurs in none.
    for (char separator : {',', ';', '\t', '|'}) {
        SCOPED_TRACE(csv_separator_name(separator));
        std::string text;
        for (const auto &r : records)
            csv_append_record(&text, r, separator);
        std::string error;
        EXPECT_EQ(read_all(text, &error, nullptr, separator), records);
        EXPECT_EQ(error, "");
    }
    std::string text;
    csv_append_record(&text, {"a,b", "c;d"}, ';');
    // With ';' as separator the comma is ordinary data and "a,b" stays bare, while "c;d" needs its
    // quotes.
    EXPECT_EQ(text, "a,b;\"c;d\"\r\n");
    std::string error;
    // The comma after the closing quote is neither the separator nor a line end here, and the
    // message names the separator in use.
    read_all("\"a\",b\r\n", &error, nullptr, ';');
    EXPECT_EQ(error, "line 1: only a ';' or a line end may follow a closing quote");
}

// Unlike in ReadCase, error is the whole message, compared for equality.
struct LimitCase {
    const char *what;
    std::string input;
    Records expected;  /* read before the refusal */
    const char *error; /* the refusal, or null */
};

/* Two fields at most, the first of 3 bytes, the second of 5. */
const LimitCase LIMITS[] = {
    {"at the limits", "abc,defgh\r\n", {{"abc", "defgh"}}, nullptr},
    {"one field too many", "a,b\r\na,b,\r\n", {{"a", "b"}}, "line 2: too many"},
    {"a first field too long", "abcd,e\r\n", {}, "line 1: first too long"},
    {"a quoted field too long", "a,\"de\"\"fgh\"\r\n", {}, "line 1: second too long"},
    {"a quoted field too long, named by its record's line",
     "x\r\na,\"d\ne\nfgh\"\r\n",
     {{"x"}},
     "line 2: second too long"},
    {"CRs count", "a,\r\r\r\r\r\r\r\n", {}, "line 1: second too long"},
    {"a doubled quote is one byte", "\"\"\"\"\"\"\"\",x\r\n", {{"\"\"\"", "x"}}, nullptr},
};

TEST(Csv, RecordsPastTheLimitsAreRefused)
{
    CsvLimits limits;
    limits.most_fields = 2;
    limits.too_many = "too many";
    // Entry i of most_bytes goes with entry i of too_long. Bytes are counted after unquoting:
    // "de""fgh" is de"fgh, 6 bytes, and so past the second field's 5.
    limits.most_bytes = {3, 5};
    limits.too_long = {"first too long", "second too long"};
    for (const LimitCase &c : LIMITS) {
        std::string error;
        EXPECT_EQ(read_all(c.input, &error, nullptr, ',', &limits), c.expected) << c.what;
        EXPECT_EQ(error, c.error ? c.error : "") << c.what;
    }
}

/* The reader stops at the byte past a limit: what follows is not read. */
TEST(Csv, ARefusedRecordIsNotReadOn)
{
    // The hundred commas would make 101 empty fields, far past the header's two, so a reader that
    // went on to the line's end would be seen by its position.
    const std::string text = "code,name\r\n" + std::string(100, ',') + "\r\nlater\r\n";
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    ASSERT_NE(in, nullptr);
    CsvReader reader(in);
    const Format *format = format_named("locations");
    std::vector<std::string> fields;
    std::vector<int> columns;
    std::string error;
    long line = 0;
    // Limits are set twice, in this order: first those for any header of the format, then, once
    // the header is mapped, those for its columns. The second set needs the columns that
    // format_map_header fills in.
    reader.limit(format_header_limits(*format));
    ASSERT_EQ(reader.next(&fields, &line, &error), 1);
    ASSERT_TRUE(format_map_header(*format, fields, &columns, &error)) << error;
    reader.limit(format_limits(*format, columns));
    EXPECT_EQ(reader.next(&fields, &line, &error), -1);
    EXPECT_EQ(error, "line 2: has more fields than the header's 2");
    // The header line takes 11 bytes, and the second comma, byte 13, opens a third field. The
    // reader stops right there, with 98 commas and the last line unread.
    EXPECT_EQ(ftell(in), static_cast<long>(strlen("code,name\r\n,,")));
    fclose(in);
}

/* A stream that gives text and then fails as a disk does (EIO). */
FILE *failing_after(const std::string &text)
{
    // The stream's state: the text to give and how much of it has been given. The stream owns it,
    // and the close function deletes it, so fclose is what frees it.
    struct Source {
        std::string text;
        size_t at;
    };
    cookie_io_functions_t io = {};
    io.read = [](void *cookie, char *buffer, size_t size) -> ssize_t {
        Source &s = *static_cast<Source *>(cookie);
        // Returning 0 here would mean a normal end of file; -1 with errno set makes the stream
        // report an error instead.
        if (s.at == s.text.size()) {
            errno = EIO;
            return -1;
        }
        // Gives no more than the caller's buffer holds, so a long text may take several calls.
        size_t n = std::min(size, s.text.size() - s.at);
        memcpy(buffer, s.text.data() + s.at, n);
        s.at += n;
        return static_cast<ssize_t>(n);
    };
    io.close = [](void *cookie) {
        delete static_cast<Source *>(cookie);
        return 0;
    };
    return fopencookie(new Source{text, 0}, "rb", io);
}

/* A read that fails is never the end of the input: neither between records nor inside one. */
TEST(Csv, AFailedReadIsNoEndOfTheInput)
{
    // The three texts break off between records, in an unquoted last field and inside an open
    // quote. In the last two the part already read must not come out as a record.
    const struct {
        std::string text; /* then the read fails */
        Records records;  /* read before it */
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc,d", {{"a", "b"}}}, /* "c,d" is not known to end there */
        {"a,b\r\n\"c,", {{"a", "b"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        FILE *in = failing_after(c.text);
        ASSERT_NE(in, nullptr);
        CsvReader reader(in);
        std::vector<std::string> fields;
        std::string error;
        long line = 0;
        Records read;
        int got;
        while ((got = reader.next(&fields, &line, &error)) > 0)
            read.push_back(fields);
        fclose(in);
        // The value tells a failure from the end of the input: both stop the loop, but only a
        // failure gives -1.
        EXPECT_EQ(got, -1);
        EXPECT_EQ(read, c.records);
        EXPECT_NE(error.find("cannot read the input: Input/output error"), std::string::npos)
            << error;
    }
}

// The header of each case has to be accepted; only the record is judged. The error may stand
// anywhere in the message.
struct FieldCase {
    const char *what;
    const char *kind;
    std::vector<std::string> header;
    std::vector<std::string> fields;
    const char *error; /* part of the expected error, or null when the record is accepted */
};

// Widths follow from the column names or the field's size: bytes_322_331 counts both ends, so it
// is 10 bytes or 20 hex digits, and flags stop at 65535, the most that two bytes hold. Control
// bytes are refused in a code, while a name is refused for a line end but may hold an ESC.
const FieldCase FIELDS[] = {
    {"code at its width", "doctors", {"code"}, {"ABCDEFGH"}, nullptr},
    {"code too long",
     "doctors",
     {"code"},
     {"ABCDEFGHI"},
     "column code holds 9 characters, more than its width of 8"},
    {"flags too large",
     "locations",
     {"code", "flags"},
     {"L1", "65536"},
     "column flags must be a number from 0 to 65535"},
    {"flags not a number",
     "locations",
     {"code", "flags"},
     {"L1", "1a"},
     "column flags must be a number"},
    {"marker too large",
     "doctors",
     {"code", "marker"},
     {"D1", "256"},
     "column marker must be a number from 0 to 255"},
    {"hex of the wrong length",
     "doctors",
     {"code", "bytes_322_331"},
     {"D1", "00FF"},
     "must hold 20 hex digits"},
    {"hex that is not hex",
     "areas",
     {"name", "bytes_0_3"},
     {"North", "0000000G"},
     "hex digits only"},
    {"field count", "areas", {"name"}, {"North", "extra"}, "has 2 fields, the header 1"},
    {"area name too long", "areas", {"name"}, {"A name of twenty-one!"}, "width of 20"},
    {"header in another case", "locations", {"CODE", "Name", "fLaGs"}, {"L1", "x", "1"}, nullptr},
    {"code with ESC",
     "locations",
     {"code"},
     {"L\x1B[0m"},
     "the code \"L\\x1B[0m\" holds the control byte 0x1B"},
    {"code with DEL",
     "doctors",
     {"code"},
     {"D\x7F"},
     "the code \"D\\x7F\" holds the control byte 0x7F"},
    {"code of high bytes", "doctors", {"code"}, {"D\x81\xE1\xFF"}, nullptr},
    {"area name with ESC is no code", "areas", {"name"}, {"North\x1B"}, nullptr},
    {"a location's name with a LF",
     "locations",
     {"code", "name"},
     {"L1", "North\nSide"},
     "column name: the name \"North\\x0ASide\" holds the byte 0x0A (LF)"},
    {"an area's name with a CR", "areas", {"name"}, {"North\r"}, "holds the byte 0x0D (CR)"},
    {"an address line with a line end and a NUL, which no lookup shows",
     "doctors",
     {"code", "detail_7", "detail_12"},
     {"D1", "1 Quay Street\r\nHarbour", std::string("01234\0", 6)},
     nullptr},
    {"a blank code", "locations", {"code", "name"}, {"  ", "x"}, "the code is blank"},
    {"a blank area name", "areas", {"name"}, {""}, "the name is blank"},
};

TEST(Formats, FieldRules)
{
    for (const FieldCase &c : FIELDS) {
        const Format *format = format_named(c.kind);
        ASSERT_NE(format, nullptr);
        std::vector<int> columns;
        std::string error;
        ASSERT_TRUE(format_map_header(*format, c.header, &columns, &error))
            << c.what << ": " << error;
        // format_record gets only a pointer and no size, so the buffer must be as large as a
        // record of this kind.
        Bytes record(store_record_size(format->kind));
        bool ok = format_record(*format, columns, c.fields, record.data(), &error);
        // Checked in both directions: a record accepted against expectation fails here as much as
        // one wrongly refused.
        EXPECT_EQ(ok, c.error == nullptr) << c.what << ": " << error;
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        }
    }
}

TEST(Formats, MissingColumnsGetDefaults)
{
    const Format *format = format_named("doctors");
    std::vector<int> columns;
    std::string error;
    // The columns are given out of their order in the record, so the values must be placed by
    // column name and not by position.
    ASSERT_TRUE(format_map_header(*format, {"name_part_1", "code"}, &columns, &error));
    // Starts as zeros while the expected record is blank, which proves that format_record itself
    // fills the fields that were not given; a blank buffer would hide it if it did not.
    Bytes record(DOCTOR_SIZE, 0);
    ASSERT_TRUE(format_record(*format, columns, {"Smith", "D1"}, record.data(), &error)) << error;
    Bytes expected(DOCTOR_SIZE, ' ');
    put(expected, 0, 8, "D1");
    // The default flags value 1 is stored low byte first, as 1 and then 0.
    expected[DOCTOR_FLAGS] = 1;
    expected[DOCTOR_FLAGS + 1] = 0;
    put(expected, DOCTOR_NAME_PART_1, 30, "Smith");
    expected[DOCTOR_MARKER] = 1;
    EXPECT_EQ(record, expected);
}

TEST(Formats, HeaderProblems)
{
    const Format *format = format_named("locations");
    std::vector<int> columns;
    std::string error;
    EXPECT_FALSE(format_map_header(*format, {"code", "colour"}, &columns, &error));
    EXPECT_NE(error.find("unknown column \"colour\""), std::string::npos) << error;
    EXPECT_FALSE(format_map_header(*format, {"code", "name", "code"}, &columns, &error));
    EXPECT_NE(error.find("appears twice"), std::string::npos) << error;
    // Column names are compared without regard to case, so "Name" and "NAME" are the same column;
    // the message quotes the second spelling, as it was written.
    EXPECT_FALSE(format_map_header(*format, {"code", "Name", "NAME"}, &columns, &error));
    EXPECT_NE(error.find("column \"NAME\" appears twice"), std::string::npos) << error;
    // A header may leave out other columns, which then get defaults, but not the code.
    EXPECT_FALSE(format_map_header(*format, {"name"}, &columns, &error));
    EXPECT_NE(error.find("no code column"), std::string::npos) << error;
    // An unknown kind gives a null pointer, which callers have to check before using the format.
    EXPECT_EQ(format_named("patients"), nullptr);
}

} // namespace
} // namespace store_test
