// The doctor's display name of 30 columns, composed from the five name parts: one row per case.
// The destination is a heap block of exactly the width, so a write past it shows up under
// AddressSanitizer.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lookup/doctor_lookup.h"
#include "lookup/records.h"
#include "tests/common/text.h"

namespace {

using namespace std::string_literals;

// One composition case. The parts are given without their padding, since the test pads them when
// it fills the block, while expected must be exactly 30 characters because the whole destination
// is compared.
struct NameCase {
    const char *what;
    std::string part_1, part_2, part_3, part_4, part_5; // blank-padded to their widths
    std::string expected;                               // the 30 columns, blanks shown as is
};

// Pads a shorter expected text with blanks to 30; rows that don't use it spell out all 30 columns
// themselves.
std::string columns(const std::string &text) { return test_common::fixed(text, 30); }

// These three lengths straddle the point where the comma is dropped: after 28 characters, comma
// and blank just fit in columns 28 and 29; after 29 or 30 they no longer do.
const std::string k28 = "ABCDEFGHIJKLMNOPQRSTUVWXYZab"; // 28 characters
const std::string k29 = k28 + "c";
const std::string k30 = k29 + "d";

// Must stay below k28, k29 and k30, which are initialised at run time in order of definition.
// Parts with an inner NUL need the s suffix, as a plain literal would end at the NUL.
const NameCase kNames[] = {
    {"all parts blank", "", "", "", "", "", columns("")},
    {"only part 1", "SMITH", "", "", "", "", columns("SMITH,")},
    {"every part, in the order 1 4 2 3 5", "SMITH", "John", "Paul", "Dr", "Jr",
     columns("SMITH, Dr John Paul Jr")},
    {"part 1 blank: no comma, part 4 first", "", "John", "", "Dr", "", columns("Dr John")},
    {"part 1 blank: part 2 first", "", "John", "", "", "Jr", columns("John Jr")},
    {"a blank part between two adds nothing", "SMITH", "", "Paul", "", "", columns("SMITH, Paul")},
    {"part 1 of 28: comma 28, blank 29", k28, "X", "", "", "", k28 + ", "},
    {"part 1 of 29: no comma, column 29 blank", k29, "X", "", "", "", k29 + " "},
    {"part 1 of 30: no comma", k30, "X", "", "", "", k30},
    {"a later part is cut after column 29", "SMITH", "ABCDEFGHIJKLMNOPQRSTUVWXY", "ZZ", "DR", "",
     "SMITH, DR ABCDEFGHIJKLMNOPQRST"},
    {"exactly 30 with the last blank", "ABCDEFGHIJKLMNOPQRSTUVW", "Q", "", "WXYZ", "",
     "ABCDEFGHIJKLMNOPQRSTUVW, WXYZ "},
    {"leading and inner blanks are kept", " SMITH", "MARY  ANN", "", "", "",
     columns(" SMITH, MARY  ANN")},
    {"a part ends at a NUL", "SMITH", "JO\0HN"s, "", "", "X\0YZ"s, columns("SMITH, JO X")},
    {"a NUL first makes a part blank", "\0SMITH"s, "John", "", "", "", columns("John")},
    {"a tab is content", "\t", "", "", "", "", columns("\t,")},
    {"name_part_4 and name_part_5 at full width", "", "", "", "0123456789", "ABCDEFGHIJKLMNOPQRST",
     "0123456789 ABCDEFGHIJKLMNOPQRS"},
};

TEST(DoctorName, ComposedFromTheFiveParts)
{
    for (const NameCase &row : kNames) {
        SCOPED_TRACE(row.what);
        // Starts uninitialised, so all five parts must be filled before the call, blank ones
        // included.
        DoctorNameBlock block;
        test_common::put_fixed(block.name_part_1, row.part_1, sizeof block.name_part_1);
        test_common::put_fixed(block.name_part_2, row.part_2, sizeof block.name_part_2);
        test_common::put_fixed(block.name_part_3, row.part_3, sizeof block.name_part_3);
        test_common::put_fixed(block.name_part_4, row.part_4, sizeof block.name_part_4);
        test_common::put_fixed(block.name_part_5, row.part_5, sizeof block.name_part_5);
        // A column that the call leaves unwritten keeps its '~' and fails the comparison, so the
        // unused tail must be blanked too.
        std::vector<char> destination(30, '~');
        destination.shrink_to_fit();
        compose_doctor_name(reinterpret_cast<const char *>(&block), destination.data(), 30);
        EXPECT_EQ(std::string(destination.begin(), destination.end()), row.expected);
    }
}

TEST(DoctorName, AppendTrimmedAdvancesPastTheWidthWithoutWriting)
{
    // The returned position grows by the characters that fitted, plus one for a requested comma
    // and one for the blank, even when these two are not written. "ABCD" at 4 of 6 columns: two
    // characters fit, so 4 + 2 + 1 + 1 = 8. At 40 without a comma nothing fits, so 41. A blank
    // source leaves the position alone.
    const struct {
        const char *what;
        std::string source;
        int32_t position;
        bool comma;
        int32_t expected_position;
        std::string expected; // the 6 destination columns afterwards ('~' untouched)
    } rows[] = {
        {"fits with comma and blank", "AB  ", 0, true, 4, "AB, ~~"},
        {"fits with a blank", "AB  ", 1, false, 4, "~AB ~~"},
        {"no comma without room for the blank", "AB  ", 3, true, 7, "~~~AB~"},
        {"cut at the edge", "ABCD", 4, true, 8, "~~~~AB"},
        {"already at the edge", "AB  ", 6, true, 8, "~~~~~~"},
        {"far past the edge", "AB  ", 40, false, 41, "~~~~~~"},
        {"blank source writes nothing", "    ", 2, true, 2, "~~~~~~"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<char> destination(6, '~');
        destination.shrink_to_fit();
        // The source goes in with its length, trailing blanks included, as trimming them is part
        // of what is tested.
        int32_t position = append_trimmed(row.source.data(), (int32_t)row.source.size(),
                                          destination.data(), 6, row.position, row.comma);
        EXPECT_EQ(position, row.expected_position);
        // Here '~' must survive wherever nothing was written, unlike in the composed name, where
        // leftover columns are blank.
        EXPECT_EQ(std::string(destination.begin(), destination.end()), row.expected);
    }
}

} // namespace
