/* The generator of dirtool and the demo: the directories made for the counts in use (the demo's
 * 300 and the tests' smaller runs) stay byte for byte what they were; codes of large runs, up to
 * the most a run may make, are valid (a letter and seven digits or capital letters), distinct and
 * rising with the record number, also where the decimal codes run out; a run tells its progress
 * along the way (dirtool's progress line is tests/dirtool/progress_test.cpp). */
#include <string.h>

#include <map>
#include <regex>
#include <set>

#include "tests/store/support.h"
#include "tools/generate/generate.h"

namespace store_test {
namespace {

/* FNV-1a over every record of a run, in record order; with but_names, a doctor's given and
 * middle names (the record's second and third name fields) count as blanks. */
uint64_t run_digest(StoreKind kind, long count, uint64_t seed, bool but_names = false)
{
    uint64_t h = 1469598103934665603ull;
    Bytes record(DOCTOR_SIZE);
    for (long n = 0; n < count; ++n) {
        generate_record(kind, count, seed, n, record.data());
        if (but_names && kind == STORE_DOCTORS)
            memset(record.data() + DOCTOR_NAME_PART_2, ' ', 2 * 30);
        for (size_t i = 0; i < store_record_size(kind); ++i) {
            h ^= record[i];
            h *= 1099511628211ull;
        }
    }
    return h;
}

struct RunDigest {
    StoreKind kind;
    long count;
    uint64_t seed;
    uint64_t digest; /* of the generator as the demo's store and the README's pictures were made */
};

TEST(Generator, RunsInUseKeepEveryByte)
{
    const RunDigest runs[] = {
        {STORE_AREAS, 20, 1, 0xba0195c0473db322ull},
        {STORE_AREAS, 150, 1, 0xa1d972a138720e8cull},
        {STORE_AREAS, 300, 1, 0xf1f898baee45d4e8ull},
        {STORE_AREAS, 1500, 7, 0x9b531aae2e549fd3ull},
        {STORE_AREAS, 1500, 8, 0x8f363b2b3e869cbcull},
        {STORE_DOCTORS, 20, 1, 0x926d8d30dfbb88faull},
        {STORE_DOCTORS, 150, 1, 0x7c0d310789c6cc7aull},
        {STORE_DOCTORS, 300, 1, 0x7298eb2834a41c55ull},
        {STORE_DOCTORS, 1500, 7, 0x2885f52e0a2dee3eull},
        {STORE_DOCTORS, 1500, 8, 0x9bcaeaee12ceb1baull},
        {STORE_LOCATIONS, 20, 1, 0x8cf4f5af48006e54ull},
        {STORE_LOCATIONS, 150, 1, 0xe0677abc58556d25ull},
        {STORE_LOCATIONS, 300, 1, 0x2fe02b27ddb0570dull},
        {STORE_LOCATIONS, 1500, 7, 0xc7c9ffe7f2144215ull},
        {STORE_LOCATIONS, 1500, 8, 0x491519bb2678fe49ull},
    };
    for (const RunDigest &run : runs)
        EXPECT_EQ(run_digest(run.kind, run.count, run.seed), run.digest)
            << "kind " << run.kind << ", " << run.count << " records, seed " << run.seed;
}

/* The doctors' given and middle names were made to agree with their titles; every other byte of
 * a doctor is still what the generator made before that (these digests are of it). */
TEST(Generator, DoctorsKeepEveryByteButTheirGivenAndMiddleNames)
{
    const RunDigest runs[] = {
        {STORE_DOCTORS, 20, 1, 0x47d852a7a64c9822ull},
        {STORE_DOCTORS, 150, 1, 0xd4bc7f10d475c586ull},
        {STORE_DOCTORS, 300, 1, 0xfb13848194ee3c84ull},
        {STORE_DOCTORS, 1500, 7, 0xf4a8f98756de7080ull},
        {STORE_DOCTORS, 1500, 8, 0xb1d6d762a5db2176ull},
    };
    for (const RunDigest &run : runs)
        EXPECT_EQ(run_digest(run.kind, run.count, run.seed, true), run.digest)
            << run.count << " records, seed " << run.seed;
}

/* Every generated doctor has a given name; the title, the given name and the middle name agree
 * in gender (Mr: male; Mrs, Ms, Miss: female; Dr, Prof: either, the two names alike); no name
 * is the surname or the other name. */
TEST(Generator, DoctorsNamesAgree)
{
    const std::set<std::string> female = {
        "Olivia",     "Amelia",  "Isla",   "Ava",       "Emily",   "Isabella", "Mia",
        "Poppy",      "Ella",    "Lily",   "Jessica",   "Sophie",  "Grace",    "Evie",
        "Ruby",       "Chloe",   "Freya",  "Charlotte", "Sienna",  "Alice",    "Florence",
        "Hannah",     "Sarah",   "Fatima", "Priya",     "Aisha",   "Ingrid",   "Marta",
        "Anne-Marie", "Siobhan", "Eilidh", "Niamh",     "Catriona"};
    const std::set<std::string> male = {
        "Oliver", "George",  "Harry",   "Jack",   "Jacob",  "Noah",      "Charlie",
        "Thomas", "Oscar",   "William", "James",  "Henry",  "Leo",       "Alfie",
        "Joshua", "Freddie", "Archie",  "Ethan",  "Isaac",  "Alexander", "Joseph",
        "Edward", "Samuel",  "Max",     "Daniel", "Arthur", "Lucas",     "Mohammed",
        "Logan",  "David",   "Chidi",   "Yusuf",  "Rhys",   "Dafydd",    "Bartholomew"};
    const std::map<std::string, int> title_gender = {/* 0 either, 1 male, 2 female */
                                                     {"Dr", 0},  {"Prof", 0}, {"Mr", 1},
                                                     {"Mrs", 2}, {"Ms", 2},   {"Miss", 2}};
    auto trimmed = [](const Bytes &record, size_t offset, size_t width) {
        std::string text = field(record.data(), offset, width);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    struct Run {
        long count;
        uint64_t seed;
    } const runs[] = {{300, 1}, {20000, 1}, {20000, 2}, {5000, 99}};
    Bytes record(DOCTOR_SIZE);
    for (const Run &run : runs) {
        std::map<std::string, int> titles_seen;
        long middles = 0;
        for (long n = 0; n < run.count; ++n) {
            generate_record(STORE_DOCTORS, run.count, run.seed, n, record.data());
            const std::string surname = trimmed(record, DOCTOR_NAME_PART_1, 30);
            const std::string given = trimmed(record, DOCTOR_NAME_PART_2, 30);
            const std::string middle = trimmed(record, DOCTOR_NAME_PART_3, 30);
            const std::string title = trimmed(record, DOCTOR_NAME_PART_4, 10);
            const std::string what = std::to_string(run.count) + "/" + std::to_string(run.seed) +
                                     " record " + std::to_string(n) + ": " + surname + ", " +
                                     title + " " + given + " " + middle;
            ASSERT_TRUE(female.count(given) || male.count(given)) << what;
            ASSERT_EQ(title_gender.count(title), 1u) << what;
            ++titles_seen[title];
            const bool is_female = female.count(given) > 0;
            const int wanted = title_gender.at(title);
            ASSERT_TRUE(wanted == 0 || (wanted == 2) == is_female) << what;
            ASSERT_NE(given, surname) << what;
            if (middle.empty())
                continue;
            ++middles;
            ASSERT_EQ(female.count(middle) > 0, is_female) << what;
            ASSERT_TRUE(female.count(middle) || male.count(middle)) << what;
            ASSERT_NE(middle, given) << what;
            ASSERT_NE(middle, surname) << what;
        }
        /* the titles and the middle names are still drawn as often as ever */
        EXPECT_EQ(titles_seen.size(), title_gender.size());
        EXPECT_GT(middles, run.count / 5);
        EXPECT_LT(middles, run.count * 2 / 5);
    }
}

std::string code_of(StoreKind kind, long count, uint64_t seed, long n)
{
    Bytes record(DOCTOR_SIZE);
    generate_record(kind, count, seed, n, record.data());
    return field(record.data(), 0, CODE_WIDTH);
}

struct KnownCode {
    StoreKind kind;
    long count;
    uint64_t seed;
    long record_number;
    const char *code; /* as runs of up to 8,000,000 records have always had it */
};

TEST(Generator, DecimalRunsKeepTheirCodes)
{
    const KnownCode known[] = {
        {STORE_DOCTORS, 1, 1, 0, "D6708745"},
        {STORE_DOCTORS, 300, 1, 0, "D1022144"},
        {STORE_DOCTORS, 300, 1, 299, "D9994075"},
        {STORE_LOCATIONS, 300, 1, 150, "L5503587"},
        {STORE_DOCTORS, 1000000, 1, 499999, "D4999997"},
        {STORE_DOCTORS, 1000000, 1, 999999, "D8999997"},
        {STORE_LOCATIONS, 10000, 1, 9999, "L9989204"},
        {STORE_DOCTORS, 8000000, 1, 0, "D1000000"},
        {STORE_DOCTORS, 8000000, 1, 7999999, "D8999999"},
        {STORE_LOCATIONS, 8000000, 3, 4000000, "L5000000"},
    };
    for (const KnownCode &k : known)
        EXPECT_EQ(code_of(k.kind, k.count, k.seed, k.record_number), k.code)
            << k.count << " records, seed " << k.seed << ", record " << k.record_number;
}

/* What a form can type and find, in the generator's alphabet. */
bool valid_code(const std::string &code, char letter)
{
    static const std::regex shape("[A-Z][0-9A-Z]{7}");
    return code.size() == CODE_WIDTH && code[0] == letter && std::regex_match(code, shape);
}

bool decimal(const std::string &code) { return std::regex_match(code, std::regex(".[0-9]{7}")); }

struct LargeRun {
    StoreKind kind;
    char letter;
    long count;
};

const LargeRun LARGE_RUNS[] = {
    {STORE_DOCTORS, 'D', 8000001},       {STORE_DOCTORS, 'D', 10000000},
    {STORE_DOCTORS, 'D', 50000000},      {STORE_LOCATIONS, 'L', 50000000},
    {STORE_DOCTORS, 'D', GENERATE_MOST},
};

/* Codes at record numbers spread over the whole run, both ends included, and each one's
 * successor: valid, and each below the next. */
TEST(Generator, LargeRunsHaveValidRisingCodes)
{
    for (const LargeRun &run : LARGE_RUNS) {
        SCOPED_TRACE(std::to_string(run.count) + " records of kind " + std::to_string(run.kind));
        std::vector<long> numbers = {0, 1, run.count / 2, run.count - 2};
        uint64_t x = 12345;
        for (int i = 0; i < 300; ++i) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            numbers.push_back(static_cast<long>((x >> 16) % static_cast<uint64_t>(run.count - 1)));
        }
        for (long n : numbers) {
            const std::string code = code_of(run.kind, run.count, 1, n);
            const std::string next = code_of(run.kind, run.count, 1, n + 1);
            ASSERT_TRUE(valid_code(code, run.letter)) << "record " << n << ": " << code;
            ASSERT_TRUE(valid_code(next, run.letter)) << "record " << n + 1 << ": " << next;
            ASSERT_LT(code, next) << "records " << n << " and " << n + 1;
        }
        /* a large run spreads over the lettered codes, not only the decimal ones */
        EXPECT_FALSE(decimal(code_of(run.kind, run.count, 1, run.count - 1)));
        EXPECT_TRUE(decimal(code_of(run.kind, run.count, 1, 0)));
    }
}

/* Where the decimal codes end, every code of a stretch of records on either side is valid and
 * rises, and the first lettered code follows the last decimal one. */
TEST(Generator, CodesRiseAcrossTheEndOfTheDecimalCodes)
{
    for (const LargeRun &run : LARGE_RUNS) {
        SCOPED_TRACE(std::to_string(run.count) + " records of kind " + std::to_string(run.kind));
        long low = 0, high = run.count - 1; /* decimal at low, lettered at high */
        while (high - low > 1) {
            long middle = low + (high - low) / 2;
            (decimal(code_of(run.kind, run.count, 1, middle)) ? low : high) = middle;
        }
        EXPECT_EQ(code_of(run.kind, run.count, 1, low).substr(1, 1), "9");
        EXPECT_EQ(code_of(run.kind, run.count, 1, high).substr(1, 1), "A");
        std::string previous;
        for (long n = std::max(0L, low - 2000); n < std::min(run.count, high + 2000); ++n) {
            const std::string code = code_of(run.kind, run.count, 1, n);
            ASSERT_TRUE(valid_code(code, run.letter)) << "record " << n << ": " << code;
            ASSERT_LT(previous, code) << "record " << n;
            previous = code;
        }
    }
}

TEST(Generator, CountsOutOfRangeAreRefusedAndAddNothing)
{
    ASSERT_EQ(store_open(":memory:"), 0);
    std::string error;
    for (long count : {-1L, GENERATE_MOST + 1}) {
        error.clear();
        EXPECT_EQ(generate_directory(STORE_DOCTORS, count, 1, &error), STORE_BAD_ARGUMENT) << count;
        EXPECT_NE(error.find("from 0 to 1000000000"), std::string::npos) << error;
    }
    Bytes page(10 * DOCTOR_ENTRY_SIZE);
    doctor_list(1, 0, 0, nullptr, 0, page.data(), 10);
    EXPECT_TRUE(page_keys(STORE_DOCTORS, page, 10).empty());
    store_close();
}

TEST(Generator, ProgressIsToldAlongTheWayAndAtTheEnd)
{
    ASSERT_EQ(store_open(":memory:"), 0);
    std::vector<long> reported;
    GenerateProgress progress{[](long done, long count, void *context) {
                                  EXPECT_EQ(count, 2000);
                                  static_cast<std::vector<long> *>(context)->push_back(done);
                              },
                              &reported};
    std::string error;
    ASSERT_EQ(generate_directory(STORE_LOCATIONS, 2000, 1, &error, &progress), STORE_OK) << error;
    ASSERT_GT(reported.size(), 1u) << "told before the end";
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()) &&
                std::adjacent_find(reported.begin(), reported.end()) == reported.end())
        << testing::PrintToString(reported);
    EXPECT_EQ(reported.back(), 2000);
    store_close();
}

} // namespace
} // namespace store_test
