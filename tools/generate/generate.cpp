/* Synthetic directories (see generate.h). Every record is a pure function of (kind, count, seed,
 * record number): a random stream is seeded from the four, so a run needs no state between
 * records and any record can be recomputed alone. */
#include "tools/generate/generate.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "platform/store/admin.h"
#include "platform/store/layout.h"
#include "platform/store/status.h"
#include "platform/store/store.h"

namespace {

using namespace store_layout;

const char *const SURNAMES[] = {
    "Smith",     "Jones",     "Williams", "Taylor",    "Brown",
    "Davies",    "Evans",     "Wilson",   "Thomas",    "Johnson",
    "Roberts",   "Robinson",  "Thompson", "Wright",    "Walker",
    "White",     "Edwards",   "Hughes",   "Green",     "Hall",
    "Lewis",     "Harris",    "Clarke",   "Patel",     "Jackson",
    "Wood",      "Turner",    "Martin",   "Cooper",    "Hill",
    "Ward",      "Morris",    "Moore",    "Clark",     "Lee",
    "King",      "Baker",     "Harrison", "Morgan",    "Allen",
    "James",     "Scott",     "Phillips", "Watson",    "Davis",
    "Parker",    "Price",     "Bennett",  "Young",     "Griffiths",
    "Mitchell",  "Kelly",     "Cook",     "Carter",    "Richardson",
    "Bailey",    "Collins",   "Bell",     "Shaw",      "Murphy",
    "Miller",    "Cox",       "Richards", "Khan",      "Marshall",
    "Anderson",  "Simpson",   "Ellis",    "Adams",     "Singh",
    "Begum",     "Wilkinson", "Foster",   "Chapman",   "Powell",
    "Webb",      "Rogers",    "Gray",     "Mason",     "Ali",
    "Hunt",      "Hussain",   "Campbell", "Matthews",  "Owen",
    "Palmer",    "Holmes",    "Mills",    "Barnes",    "Knight",
    "Lloyd",     "Butler",    "Russell",  "Barker",    "Fisher",
    "Stevens",   "Jenkins",   "McDonald", "O'Brien",   "de Vries",
    "van Dijk",  "MacLeod",   "Nguyen",   "Kowalski",  "Rossi",
    "Fernandes", "Okafor",    "Haddad",   "Lindqvist", "Abernethy-Cruickshank",
};

/* Given names with the gender a title must agree with; in the order the stream draws them. */
struct GivenName {
    const char *name;
    bool female;
};
const GivenName GIVEN_NAMES[] = {
    {"Oliver", false},    {"George", false},  {"Harry", false},   {"Jack", false},
    {"Jacob", false},     {"Noah", false},    {"Charlie", false}, {"Thomas", false},
    {"Oscar", false},     {"William", false}, {"James", false},   {"Henry", false},
    {"Leo", false},       {"Alfie", false},   {"Joshua", false},  {"Freddie", false},
    {"Archie", false},    {"Ethan", false},   {"Isaac", false},   {"Alexander", false},
    {"Joseph", false},    {"Edward", false},  {"Samuel", false},  {"Max", false},
    {"Daniel", false},    {"Arthur", false},  {"Lucas", false},   {"Mohammed", false},
    {"Logan", false},     {"David", false},   {"Olivia", true},   {"Amelia", true},
    {"Isla", true},       {"Ava", true},      {"Emily", true},    {"Isabella", true},
    {"Mia", true},        {"Poppy", true},    {"Ella", true},     {"Lily", true},
    {"Jessica", true},    {"Sophie", true},   {"Grace", true},    {"Evie", true},
    {"Ruby", true},       {"Chloe", true},    {"Freya", true},    {"Charlotte", true},
    {"Sienna", true},     {"Alice", true},    {"Florence", true}, {"Hannah", true},
    {"Sarah", true},      {"Fatima", true},   {"Priya", true},    {"Aisha", true},
    {"Ingrid", true},     {"Marta", true},    {"Chidi", false},   {"Yusuf", false},
    {"Anne-Marie", true}, {"Siobhan", true},  {"Eilidh", true},   {"Niamh", true},
    {"Rhys", false},      {"Dafydd", false},  {"Catriona", true}, {"Bartholomew", false},
};

/* Titles, and the gender of a given name that goes with each (Dr and Prof: either). */
enum TitleGender { EITHER, MALE, FEMALE };
struct Title {
    const char *text;
    TitleGender gender;
};
const Title TITLES[] = {{"Dr", EITHER}, {"Dr", EITHER},   {"Dr", EITHER},
                        {"Dr", EITHER}, {"Prof", EITHER}, {"Mr", MALE},
                        {"Ms", FEMALE}, {"Mrs", FEMALE},  {"Miss", FEMALE}};
const char *const QUALIFICATIONS[] = {"MB ChB", "MBBS",   "MD",    "MRCGP",     "FRCS",
                                      "FRCP",   "MB BCh", "BM BS", "MBBS MRCP", "MB ChB DRCOG"};
const char *const SPECIALTIES[] = {
    "General practice", "Cardiology",   "Dermatology",      "Paediatrics",
    "Psychiatry",       "Orthopaedics", "Radiology",        "Neurology",
    "Oncology",         "Obstetrics",   "Ophthalmology",    "Anaesthetics",
    "Geriatrics",       "Urology",      "Gastroenterology", "Rheumatology",
};
const char *const STREETS[] = {
    "High Street",   "Station Road",   "Main Street",   "Park Road",    "Church Road",
    "Church Street", "London Road",    "Victoria Road", "Green Lane",   "Manor Road",
    "Church Lane",   "Park Avenue",    "The Avenue",    "The Crescent", "Queens Road",
    "New Road",      "Grange Road",    "Kings Road",    "Mill Lane",    "Springfield Road",
    "Albert Road",   "Highfield Road", "Windsor Road",
};
const char *const TOWNS[] = {
    "Riverton",   "Ashford",   "Kingsbridge", "Millbrook",  "Eastleigh", "Westbury",  "Norbury",
    "Thornton",   "Hadley",    "Bramford",    "Castleford", "Elmswell",  "Fairholme", "Glenmore",
    "Harrowgate", "Ivybridge", "Kelso",       "Langley",    "Marston",   "Newholm",   "Oakham",
    "Penrith",    "Redcliffe", "Stanmore",    "Tewkesbury", "Upton",     "Wexcombe",  "Yarrow",
};
const char *const REGIONS[] = {"NE", "NW", "SE", "SW", "MD", "EA", "WA", "SC", "NI", "LN"};
const char *const PRACTICES[] = {
    "Health Centre",      "Medical Practice", "Surgery",      "Clinic",
    "Community Hospital", "General Hospital", "Day Hospital", "Walk-in Centre",
    "Family Practice",    "Hospice",
};
const char *const AREA_PREFIXES[] = {"",      "Upper ", "Lower ", "North ", "South ",
                                     "East ", "West ",  "Great ", "Old "};
const char *const AREA_STEMS[] = {
    "Ashford",   "Riverton", "Millbrook", "Kelso",     "Thornton",  "Hadley",
    "Bramford",  "Elmswell", "Glenmore",  "Langley",   "Marston",   "Newholm",
    "Oakham",    "Penrith",  "Stanmore",  "Upton",     "Wexcombe",  "Yarrow",
    "Fairholme", "Norbury",  "Westbury",  "Eastleigh", "Castleton", "Redcliffe",
    "Ivybridge", "Brackley", "Dunmore",   "Fenwick",   "Hartwell",  "Lydford",
};
const char *const AREA_SUFFIXES[] = {"", " East", " West", " Park", " Vale"};
const char *const AREA_REGIONS[] = {"Northern region", "Southern region", "Eastern region",
                                    "Western region", "Central region"};

template <typename T, size_t N> constexpr size_t count_of(T (&)[N]) { return N; }

/* The indices into GIVEN_NAMES of the female (female true) or the male names, in list order. */
const std::vector<size_t> &names_of(bool female)
{
    static const std::vector<size_t> lists[2] = {
        [] {
            std::vector<size_t> m;
            for (size_t i = 0; i < count_of(GIVEN_NAMES); ++i)
                if (!GIVEN_NAMES[i].female)
                    m.push_back(i);
            return m;
        }(),
        [] {
            std::vector<size_t> f;
            for (size_t i = 0; i < count_of(GIVEN_NAMES); ++i)
                if (GIVEN_NAMES[i].female)
                    f.push_back(i);
            return f;
        }(),
    };
    return lists[female ? 1 : 0];
}

/* The given name for the one drawn (an index into GIVEN_NAMES), of the gender wanted and other
 * than not_1 and not_2 (null: nothing): the drawn one when it is of that gender, else the
 * drawn-th of that gender's names (going round); then the next of that gender, going round,
 * while it is one of the two. */
const char *given_name(size_t drawn, bool female, const char *not_1, const char *not_2)
{
    const std::vector<size_t> &alike = names_of(female);
    size_t at = drawn % alike.size();
    for (size_t i = 0; i < alike.size(); ++i)
        if (alike[i] == drawn)
            at = i;
    for (size_t tried = 0; tried < alike.size(); ++tried, at = (at + 1) % alike.size()) {
        const char *name = GIVEN_NAMES[alike[at]].name;
        if ((!not_1 || strcmp(name, not_1) != 0) && (!not_2 || strcmp(name, not_2) != 0))
            break;
    }
    return GIVEN_NAMES[alike[at]].name;
}

/* splitmix64: a small, well-mixed random stream. */
struct Random {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    template <typename T, size_t N> const char *pick(T (&list)[N]) { return list[below(N)]; }
};

Random stream(StoreKind kind, long count, uint64_t seed, long record_number)
{
    Random r{seed * 0x100000001B3ull ^ (static_cast<uint64_t>(kind) << 56)};
    r.state ^= r.next() + static_cast<uint64_t>(count);
    r.state ^= r.next() + static_cast<uint64_t>(record_number);
    r.next();
    return r;
}

/* Writes text left-aligned into a blank field of the width, cut at the width. */
void put_text(unsigned char *record, size_t offset, size_t width, const std::string &text)
{
    memcpy(record + offset, text.data(), text.size() < width ? text.size() : width);
}

std::string digits(uint64_t value, int width)
{
    char buffer[24];
    snprintf(buffer, sizeof buffer, "%0*llu", width, static_cast<unsigned long long>(value));
    return buffer;
}

/* Codes are a letter and seven characters that rise with the record number, by random gaps
 * spread evenly over the space a run may use:
 *   - a run of at most 8,000,000 records uses the seven decimal digits from 1000000 to 9999999,
 *     which is all that codes ever were, so such runs keep the codes they always had;
 *   - a larger run counts on past 9999999 with a capital letter first and six base-36 places
 *     after it (digits, then capital letters): "A000000" up to "ZZZZZZZ". Each of these sorts
 *     after every decimal code, byte by byte, so the whole space rises in the store's key order.
 * Every code is thus one a form can type and find: no blank, no NUL, only letters and digits. */
constexpr uint64_t DECIMAL_CODES = 10000000;   /* 0000000 to 9999999 */
constexpr uint64_t LETTER_PLACES = 2176782336; /* 36^6: the places after a leading letter */
constexpr uint64_t CODE_SPACE = DECIMAL_CODES + 26 * LETTER_PLACES;
constexpr uint64_t FIRST_CODE = 1000000;
constexpr long DECIMAL_RUN_MOST = 8000000; /* the largest run that uses decimal codes only */

/* The seven characters of code number v (below CODE_SPACE). */
std::string code_characters(uint64_t v)
{
    if (v < DECIMAL_CODES)
        return digits(v, 7);
    static const char PLACES[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    v -= DECIMAL_CODES;
    std::string out(7, '0');
    out[0] = static_cast<char>('A' + v / LETTER_PLACES);
    v %= LETTER_PLACES;
    for (int i = 6; i >= 1; --i, v /= 36)
        out[static_cast<size_t>(i)] = PLACES[v % 36];
    return out;
}

/* The code number of record n of a run of count records. */
uint64_t code_number(Random &r, long count, long n)
{
    const uint64_t span =
        count <= DECIMAL_RUN_MOST ? DECIMAL_CODES - FIRST_CODE - 1 : CODE_SPACE - FIRST_CODE;
    uint64_t gap = count > 0 ? span / static_cast<uint64_t>(count) : 1;
    if (gap < 1)
        gap = 1;
    return FIRST_CODE + static_cast<uint64_t>(n) * gap + r.next() % gap;
}

void make_doctor(Random &r, long count, long n, unsigned char *record)
{
    put_text(record, DOCTOR_CODE, CODE_WIDTH, "D" + code_characters(code_number(r, count, n)));
    unsigned flags = r.below(30) == 0 ? 0 : 1;
    record[DOCTOR_FLAGS] = static_cast<unsigned char>(flags);
    record[DOCTOR_FLAGS + 1] = 0;
    const char *surname = r.pick(SURNAMES);
    const char *town = r.pick(TOWNS);
    put_text(record, DOCTOR_DETAIL_6, 20, r.pick(SPECIALTIES));
    put_text(record, DOCTOR_NAME_PART_1, 30, surname);
    /* The draws are those of every earlier version, in the same order, so every other field
     * stays as it was; the names are then made to agree: the given and middle names of the
     * title's gender (of the drawn given name's, for Dr and Prof), and no name twice. */
    const size_t given_drawn = r.below(count_of(GIVEN_NAMES));
    const bool has_middle = r.below(10) < 3;
    const size_t middle_drawn = has_middle ? r.below(count_of(GIVEN_NAMES)) : 0;
    const Title &title = TITLES[r.below(count_of(TITLES))];
    const bool female =
        title.gender == EITHER ? GIVEN_NAMES[given_drawn].female : title.gender == FEMALE;
    const char *given = given_name(given_drawn, female, surname, nullptr);
    put_text(record, DOCTOR_NAME_PART_2, 30, given);
    if (has_middle)
        put_text(record, DOCTOR_NAME_PART_3, 30, given_name(middle_drawn, female, surname, given));
    put_text(record, DOCTOR_NAME_PART_4, 10, title.text);
    put_text(record, DOCTOR_NAME_PART_5, 20, r.pick(QUALIFICATIONS));
    put_text(record, DOCTOR_DETAIL_7, 60, std::to_string(1 + r.below(240)) + " " + r.pick(STREETS));
    put_text(record, DOCTOR_DETAIL_8, 60,
             std::string(town) + " " + static_cast<char>('A' + r.below(26)) +
                 static_cast<char>('A' + r.below(26)) + std::to_string(1 + r.below(20)) + " " +
                 std::to_string(r.below(10)) + static_cast<char>('A' + r.below(26)) +
                 static_cast<char>('A' + r.below(26)));
    put_text(record, DOCTOR_DETAIL_9, 40, std::string(town) + " " + r.pick(PRACTICES));
    put_text(record, DOCTOR_DETAIL_10, 2, r.pick(REGIONS));
    put_text(record, DOCTOR_DETAIL_11, 10, "GMC" + digits(r.below(10000000), 7));
    record[DOCTOR_MARKER] = 1;
    put_text(record, DOCTOR_DETAIL_12, 20, "01632 9" + digits(r.below(100000), 5));
}

void make_location(Random &r, long count, long n, unsigned char *record)
{
    put_text(record, LOCATION_CODE, CODE_WIDTH, "L" + code_characters(code_number(r, count, n)));
    record[LOCATION_FLAGS] = r.below(30) == 0 ? 0 : 1;
    record[LOCATION_FLAGS + 1] = 0;
    put_text(record, LOCATION_NAME, LOCATION_NAME_WIDTH,
             std::string(r.pick(TOWNS)) + " " + r.pick(PRACTICES));
}

void make_area(Random &r, uint64_t seed, long n, unsigned char *record)
{
    const size_t p = count_of(AREA_PREFIXES), s = count_of(AREA_STEMS), x = count_of(AREA_SUFFIXES);
    const uint64_t combinations = p * s * x;
    std::string name;
    if (static_cast<uint64_t>(n) < combinations) {
        /* 7919 is prime and does not divide the number of combinations: a permutation */
        uint64_t i = (static_cast<uint64_t>(n) * 7919u + seed % combinations) % combinations;
        name =
            std::string(AREA_PREFIXES[i / (s * x)]) + AREA_STEMS[i / x % s] + AREA_SUFFIXES[i % x];
    } else {
        name = "Area " + std::to_string(n + 1);
    }
    uint32_t number = static_cast<uint32_t>(n + 1);
    for (int i = 0; i < 4; ++i)
        record[i] = static_cast<unsigned char>(number >> (8 * i));
    put_text(record, AREA_NAME, AREA_NAME_WIDTH, name);
    put_text(record, 24, 60, r.pick(AREA_REGIONS));
}

} // namespace

void generate_record(StoreKind kind, long count, uint64_t seed, long record_number,
                     unsigned char *record)
{
    memset(record, ' ', store_record_size(kind));
    Random r = stream(kind, count, seed, record_number);
    switch (kind) {
    case STORE_DOCTORS: make_doctor(r, count, record_number, record); break;
    case STORE_LOCATIONS: make_location(r, count, record_number, record); break;
    case STORE_AREAS: make_area(r, seed, record_number, record); break;
    }
}

int32_t generate_directory(StoreKind kind, long count, uint64_t seed, std::string *error,
                           const GenerateProgress *progress)
{
    if (count < 0 || count > GENERATE_MOST) {
        *error = "the count must be from 0 to " + std::to_string(GENERATE_MOST);
        return STORE_BAD_ARGUMENT;
    }
    /* one transaction, the records handed to the store a batch at a time */
    constexpr long BATCH = 256;
    const size_t size = store_record_size(kind);
    std::vector<unsigned char> batch(static_cast<size_t>(BATCH) * size);
    StoreTransaction transaction;
    int32_t status = transaction.begin();
    for (long first = 0; status == STORE_OK && first < count; first += BATCH) {
        const long n = count - first < BATCH ? count - first : BATCH;
        for (long i = 0; i < n; ++i)
            generate_record(kind, count, seed, first + i,
                            batch.data() + static_cast<size_t>(i) * size);
        status = store_records_add(kind, batch.data(), static_cast<size_t>(n));
        if (status != STORE_OK)
            *error = "records " + std::to_string(first + 1) + " to " + std::to_string(first + n) +
                     ": " + store_last_error();
        else if (progress)
            progress->report(first + n, count, progress->context);
    }
    if (status == STORE_OK)
        status = transaction.commit();
    if (status != STORE_OK && error->empty())
        *error = store_last_error();
    return status;
}
