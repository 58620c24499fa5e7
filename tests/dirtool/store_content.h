/* What a store holds, whole, for the tests of dirtool's copy, info, check and settings: every
 * record of each kind and every setting, as bytes, read through the store's own walks; and a
 * store filled with records and settings whose bytes a copy must keep (NULs inside, bytes from
 * 0x80 up, trailing blanks, every byte value in the fields the store does not read). */
#ifndef TESTS_DIRTOOL_STORE_CONTENT_H
#define TESTS_DIRTOOL_STORE_CONTENT_H

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/store/support.h"

namespace store_test {

struct Content {
    bool there = false;                                        /* a store could be opened */
    std::vector<std::string> records[3];                       /* by kind, in key order */
    std::vector<std::pair<std::string, std::string>> settings; /* in key order */

    bool operator==(const Content &o) const
    {
        return there == o.there && records[0] == o.records[0] && records[1] == o.records[1] &&
               records[2] == o.records[2] && settings == o.settings;
    }
    bool operator!=(const Content &o) const { return !(*this == o); }
};

inline void PrintTo(const Content &c, std::ostream *os)
{
    if (!c.there) {
        *os << "(no store)";
        return;
    }
    *os << c.records[0].size() << " areas, " << c.records[1].size() << " doctors, "
        << c.records[2].size() << " locations, " << c.settings.size() << " settings";
}

/* What the store of target holds; there is false when it cannot be opened without making it. */
inline Content content_of(const std::string &target)
{
    Content c;
    store_close();
    if (store_open_existing(target.c_str()) != STORE_OK)
        return c;
    c.there = true;
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        EXPECT_EQ(store_record_each(
                      kind,
                      [](const unsigned char *record, size_t size, void *into) -> int32_t {
                          static_cast<std::vector<std::string> *>(into)->emplace_back(
                              reinterpret_cast<const char *>(record), size);
                          return 0;
                      },
                      &c.records[kind]),
                  STORE_OK)
            << store_last_error();
    }
    EXPECT_EQ(
        store_setting_each(
            [](const std::string &key, const std::string &value, void *into) -> int32_t {
                static_cast<std::vector<std::pair<std::string, std::string>> *>(into)->emplace_back(
                    key, value);
                return 0;
            },
            &c.settings),
        STORE_OK)
        << store_last_error();
    store_close();
    return c;
}

/* The settings that fill_store stores: three workstations' remembered entries (one of them
 * 0xFFFFFFFF), the display orders, a key in a form the lookups never write and another
 * program's, values with bytes from 0x80 up and trailing blanks. */
inline const std::vector<std::pair<std::string, std::string>> &filled_settings()
{
    static const std::vector<std::pair<std::string, std::string>> settings = {
        {"CurrentArea:1", "\x8Erztehaus           "},
        {"CurrentDoctor:1", "D2      "},
        {"CurrentLocation:1", "L1      "},
        {"CurrentLocation:2A", "L2      "},
        {"CurrentArea:FFFFFFFF", "North               "},
        {"DocMaint:DisplayOrder", "1"},
        {"LocMaint:DisplayOrder", "0"},
        {"CurrentArea:02A", "not the lookups' form"},
        {"Printer \xE9", "\xFE\x01 LPT1 "},
    };
    return settings;
}

/* Records whose bytes only a byte-exact copy keeps, and filled_settings(), into the store of
 * target (made when missing). */
inline void fill_store(const std::string &target)
{
    store_close();
    ASSERT_EQ(store_open(target.c_str()), 0) << store_last_error();
    Bytes north = area("North"), clinic = area("\x8Erztehaus", 0xFFFFFFFF);
    for (size_t i = 0; i < 60; ++i) {
        north[24 + i] = static_cast<unsigned char>(i);         /* 0x00 to 0x3B */
        clinic[24 + i] = static_cast<unsigned char>(0x80 + i); /* 0x80 to 0xBB */
    }
    Bytes south = area("South ");
    south[AREA_NAME + 5] = 0; /* a NUL ends the name early: its key is "South" */
    Bytes d1 = doctor("D1", "M\x81ller", "J\x81rgen", 0xFFFF);
    for (size_t i = 0; i < 64; ++i)
        d1[DOCTOR_SIZE - 64 + i] = static_cast<unsigned char>(0xC0 + i);
    Bytes d2 = doctor("D2", "de Vries", "Anna");
    d2[2] = 0; /* a code that a NUL ends: "D2" */
    d2[3] = 0;
    Bytes l1 = location("L1", "Riverton Clinic"), l2 = location("L2", "Kelso \xE1\xF6", 0);
    l2[LOCATION_SIZE - 1] = 0x7F;
    for (const Bytes *r : {&north, &clinic, &south})
        add(STORE_AREAS, *r);
    for (const Bytes *r : {&d1, &d2})
        add(STORE_DOCTORS, *r);
    for (const Bytes *r : {&l1, &l2})
        add(STORE_LOCATIONS, *r);
    for (const auto &s : filled_settings())
        ASSERT_EQ(setting_put(s.first.c_str(), s.second.c_str()), 0) << store_last_error();
    store_close();
}

} // namespace store_test

#endif
