// The fixed-width field rules at their edges, and the byte layouts of the directory records.
//
// Rows write a blank as '.' and a NUL as '$'. Read-only operations get a heap copy of exactly the
// row's bytes, so reading past the width shows up under AddressSanitizer; the rewriting ones get
// the row's whole buffer and are checked on every byte of it, beyond the width included.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "lookup/records.h"

namespace {

// Runs a table of short field texts through four field functions, then checks flag bytes and the
// byte-for-byte filling of a doctor entry. Each table row's text goes through decode, then to the
// function its Op selects, and the result is compared with the row's expected string, which is
// decoded too where it stands for bytes. decode takes a C string, which a real NUL would cut
// short, so rows spell NUL as '$'; in return no row can hold a literal '.' or '$'. The tests share
// no mutable state.
std::string decode(const char *notation)
{
    std::string bytes(notation);
    for (char &c : bytes)
        c = c == '.' ? ' ' : c == '$' ? '\0' : c;
    return bytes;
}

enum class Op { TrimmedLength, AllBlank, Normalise, KeepAlnum };

// The text must hold at least width bytes, or at least 10 for KeepAlnum, because the test copies
// that many from it without checking.
struct FieldCase {
    Op op;
    const char *text;     // input, in the notation above
    int32_t width;        // ignored by KeepAlnum (always 10)
    const char *expected; // a number for TrimmedLength and AllBlank, else the whole buffer after
};

// Normalise on "..AB.X$QRS" at width 8 drops the two leading blanks, ends the text at the NUL,
// pads "AB.X" to 8 and leaves "RS" alone. KeepAlnum on "A-B-D-E-F-G" sees ten bytes, so the G is
// not reached. The literal with \xff is split because a following digit would otherwise join the
// hex escape.
const FieldCase kFieldCases[] = {
    {Op::TrimmedLength, "AB..XY..", 8, "6"},
    {Op::TrimmedLength, "....", 4, "0"},
    {Op::TrimmedLength, "$ABD", 4, "0"},
    {Op::TrimmedLength, "AB$XY", 5, "2"},
    {Op::TrimmedLength, "..A", 3, "3"},
    {Op::TrimmedLength, "\t...", 4, "1"},
    {Op::TrimmedLength, "XYZ", 0, "0"},
    {Op::TrimmedLength, "XYZ", -3, "0"},
    {Op::TrimmedLength, "ABCDEFGH", 8, "8"},
    {Op::AllBlank, "........", 8, "1"},
    {Op::AllBlank, ".......X", 8, "0"},
    {Op::AllBlank, "X.......", 8, "0"},
    {Op::AllBlank, "$$$$$$$$", 8, "0"},
    {Op::AllBlank, "X", 0, "1"},
    {Op::Normalise, "..AB.X$QRS", 8, "AB.X....RS"},
    {Op::Normalise, "ABDEFGHIJK", 8, "ABDEFGHIJK"},
    {Op::Normalise, "..ABDEFGHI", 8, "ABDEFG..HI"},
    {Op::Normalise, "........", 8, "........"},
    {Op::Normalise, "$XYZXYZX", 8, "........"},
    {Op::Normalise, "A$BD", 4, "A..."},
    {Op::Normalise, "A$BD", 0, "A$BD"},
    {Op::Normalise, "...A", 4, "A..."},
    {Op::Normalise, "A.B.", 4, "A.B."},
    {Op::KeepAlnum, "1-2.ab/X$Z", 0, "12abX....."},
    {Op::KeepAlnum, "A-B-D-E-F-G", 0, "ABDEF....."},
    {Op::KeepAlnum, "$ABCDEFGHI", 0, ".........."},
    {Op::KeepAlnum,
     "a\x80Z\xff"
     "9\x7f"
     "0:@[",
     0, "aZ90......"},
    {Op::KeepAlnum, "0123456789", 0, "0123456789"},
};

const char *op_name(Op op)
{
    switch (op) {
    case Op::TrimmedLength: return "field_trimmed_length";
    case Op::AllBlank: return "field_all_equal(blank)";
    case Op::Normalise: return "field_normalise";
    case Op::KeepAlnum: return "field_keep_alnum";
    }
    return "?";
}

TEST(FieldRules, EdgeCases)
{
    for (const FieldCase &row : kFieldCases) {
        SCOPED_TRACE(testing::Message()
                     << op_name(row.op) << " of \"" << row.text << "\" width " << row.width);
        const std::string input = decode(row.text);
        std::string got;
        switch (row.op) {
        case Op::TrimmedLength:
        case Op::AllBlank: {
            // Exactly the bytes the call may read: its width.
            size_t readable = row.width > 0 ? (size_t)row.width : 0;
            // Shrinking matters: spare capacity in the vector would hide a read past the width.
            std::vector<char> exact(input.begin(), input.begin() + readable);
            exact.shrink_to_fit();
            // An empty vector's data() may be null, so widths of 0 and below pass the input's own
            // pointer instead.
            const char *text = readable ? exact.data() : input.data();
            got = std::to_string(row.op == Op::TrimmedLength
                                     ? field_trimmed_length(text, row.width)
                                     : (int)field_all_equal(text, ' ', row.width));
            EXPECT_EQ(got, row.expected);
            break;
        }
        case Op::Normalise: {
            std::string buffer = input;
            field_normalise(&buffer[0], row.width);
            // Comparing the whole string also proves that the bytes after the width kept their
            // values.
            EXPECT_EQ(buffer, decode(row.expected));
            break;
        }
        case Op::KeepAlnum: {
            std::vector<char> source(input.begin(), input.begin() + 10); // only 10 may be read
            source.shrink_to_fit();
            char out[12];
            // The filler is a byte that no expected result contains, so a position left unwritten
            // within the first ten shows up as a mismatch.
            memset(out, '~', sizeof out);
            field_keep_alnum(source.data(), out);
            EXPECT_EQ(std::string(out, 10), decode(row.expected));
            EXPECT_EQ(out[10], '~') << "wrote past the 10-byte destination";
            break;
        }
        }
    }
}

// The table only compares against a blank; here the wanted byte is NUL or a letter. Width 3 of
// "AAAB" stops before the B and gives 1, width 4 includes it and gives 0.
TEST(FieldRules, AllEqualComparesNulLikeAnyByte)
{
    const char nuls[4] = {0, 0, 0, 0};
    EXPECT_EQ(field_all_equal(nuls, '\0', 4), 1);
    EXPECT_EQ(field_all_equal("AAAB", 'A', 3), 1);
    EXPECT_EQ(field_all_equal("AAAB", 'A', 4), 0);
}

TEST(Records, FlagsAreLittleEndianBytes)
{
    // The low byte comes first: {0x00, 0x01} reads as 0x0100. Only bit 0 decides active, so 3 is
    // active while 2 and 0x0100 are not.
    const struct {
        unsigned char bytes[2];
        uint16_t value;
        bool active;
    } rows[] = {
        {{0x01, 0x00}, 0x0001, true},  {{0x02, 0x00}, 0x0002, false}, {{0x03, 0x00}, 0x0003, true},
        {{0x00, 0x01}, 0x0100, false}, {{0xFF, 0xFF}, 0xFFFF, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << row.value);
        EXPECT_EQ(record_flags(row.bytes), row.value);
        EXPECT_EQ((record_flags(row.bytes) & RECORD_FLAG_ACTIVE) != 0, row.active);
        // The third byte is a guard: setting the flags may write two bytes and no more.
        unsigned char written[3] = {0xAA, 0xAA, 0xAA};
        record_set_flags(written, row.value);
        EXPECT_EQ(written[0], row.bytes[0]);
        EXPECT_EQ(written[1], row.bytes[1]);
        EXPECT_EQ(written[2], 0xAA);
    }
}

TEST(Records, DoctorEntryFromRecordTakesCodeFlagsAndNames)
{
    DoctorRecord record;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&record);
    // The step of 7 is odd, so values repeat only after 256 bytes and a copy from a slightly wrong
    // offset does not match by chance.
    for (int i = 0; i < DOCTOR_RECORD_SIZE; ++i)
        bytes[i] = (unsigned char)(i * 7 + 1);
    DoctorEntry entry;
    memset(&entry, 0, sizeof entry);
    record_doctor_entry(&record, &entry);
    const unsigned char *out = reinterpret_cast<const unsigned char *>(&entry);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(out[i], bytes[i]) << "entry byte " << i;
    // Record bytes 10 to 29 have no place in the entry: entry byte 10 comes from record byte 30,
    // byte 11 from 31, and so on to the entry's end.
    for (int i = 10; i < DOCTOR_ENTRY_SIZE; ++i)
        EXPECT_EQ(out[i], bytes[i + 20]) << "entry byte " << i << " from record byte " << i + 20;
}

} // namespace
