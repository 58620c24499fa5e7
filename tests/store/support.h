/* Shared pieces of the store tests: record builders (over the temporary directory and the
 * fixed-width text of tests/common), and a fixture that opens a fresh store either in memory or
 * in a file. */
#ifndef TESTS_STORE_SUPPORT_H
#define TESTS_STORE_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_library.h"
#include "platform/store/admin.h"
#include "platform/store/layout.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tests/common/temp_dir.h"
#include "tests/common/text.h"

namespace store_test {

using namespace store_layout;
using Bytes = std::vector<unsigned char>;

using test_common::fixed; /* text left-aligned and blank-padded to width (cut when longer) */
using test_common::TempDir;

inline void put(Bytes &record, size_t offset, size_t width, const std::string &text)
{
    std::string f = fixed(text, width);
    memcpy(record.data() + offset, f.data(), width);
}

inline std::string field(const unsigned char *bytes, size_t offset, size_t width)
{
    return std::string(reinterpret_cast<const char *>(bytes) + offset, width);
}

inline Bytes doctor(const std::string &code, const std::string &name_1, const std::string &name_2,
                    unsigned flags = 1)
{
    Bytes r(DOCTOR_SIZE, ' ');
    put(r, DOCTOR_CODE, CODE_WIDTH, code);
    r[DOCTOR_FLAGS] = static_cast<unsigned char>(flags);
    r[DOCTOR_FLAGS + 1] = static_cast<unsigned char>(flags >> 8);
    put(r, DOCTOR_NAME_PART_1, 30, name_1);
    put(r, DOCTOR_NAME_PART_2, 30, name_2);
    put(r, DOCTOR_DETAIL_6, 20, "detail of " + code);
    r[DOCTOR_MARKER] = 1;
    return r;
}

inline Bytes location(const std::string &code, const std::string &name, unsigned flags = 1)
{
    Bytes r(LOCATION_SIZE, ' ');
    put(r, LOCATION_CODE, CODE_WIDTH, code);
    r[LOCATION_FLAGS] = static_cast<unsigned char>(flags);
    r[LOCATION_FLAGS + 1] = 0;
    put(r, LOCATION_NAME, LOCATION_NAME_WIDTH, name);
    return r;
}

inline Bytes area(const std::string &name, unsigned number = 7)
{
    Bytes r(AREA_SIZE, ' ');
    for (int i = 0; i < 4; ++i)
        r[static_cast<size_t>(i)] = static_cast<unsigned char>(number >> (8 * i));
    put(r, AREA_NAME, AREA_NAME_WIDTH, name);
    put(r, 24, 60, "region of " + name);
    return r;
}

/* The list call of a kind, with the leading (1, 0) where the kind has them. */
inline int32_t list(StoreKind kind, int32_t direction, const char *anchor, int32_t order,
                    void *page, int32_t count)
{
    switch (kind) {
    case STORE_AREAS: return area_list(direction, anchor, page, count);
    case STORE_DOCTORS: return doctor_list(1, 0, direction, anchor, order, page, count);
    case STORE_LOCATIONS: return location_list(1, 0, direction, anchor, order, page, count);
    }
    return -1;
}

inline size_t key_offset(StoreKind kind) { return kind == STORE_AREAS ? AREA_NAME : 0; }

/* The keys of the entries on a page, in slot order, up to the first blank key. */
inline std::vector<std::string> page_keys(StoreKind kind, const Bytes &page, int32_t count)
{
    std::vector<std::string> keys;
    size_t size = store_entry_size(kind), width = store_key_width(kind);
    for (int32_t i = 0; i < count; ++i) {
        std::string key =
            field(page.data() + static_cast<size_t>(i) * size, key_offset(kind), width);
        if (key == std::string(width, ' '))
            break;
        keys.push_back(key);
    }
    return keys;
}

/* Opens a fresh store in memory or in a file of a temporary directory. */
enum class Backing { memory, file };

inline const char *backing_name(Backing b) { return b == Backing::memory ? "memory" : "file"; }
inline void PrintTo(Backing b, std::ostream *os) { *os << backing_name(b); }

class StoreFixture : public ::testing::Test {
protected:
    void open_store(Backing backing)
    {
        path_ = backing == Backing::memory ? std::string(":memory:") : dir_.file("store.db");
        ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    }
    void SetUp() override { open_store(Backing::memory); }
    void TearDown() override { store_close(); }

    TempDir dir_;
    std::string path_;
};

inline void add(StoreKind kind, const Bytes &record)
{
    ASSERT_EQ(store_record_put(kind, record.data(), false), 0) << store_last_error();
}

} // namespace store_test

#endif
