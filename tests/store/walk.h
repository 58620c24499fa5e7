/* The page contract's model for the store tests: the orders, a model directory that knows where
 * each record stands in an order, records with repeating names, and walks through a whole
 * directory page by page as the record window makes them (each page anchored on the key of the
 * last entry of the page before), the store's remembered places checked after each page. */
#ifndef TESTS_STORE_WALK_H
#define TESTS_STORE_WALK_H

#include <map>
#include <memory>

#include "conditions.h"
#include "platform/store/places.h"
#include "support.h"
#include "tools/generate/generate.h"

namespace store_test {

enum { FIRST = 0, LAST = 1, AFTER = 2, BEFORE = 3 };

inline std::string fold(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct OrderCase {
    StoreKind kind;
    int32_t order;
    const char *name;
};

inline void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

inline const OrderCase ORDERS[] = {
    {STORE_AREAS, 1, "areas"},
    {STORE_DOCTORS, 0, "doctors_by_code"},
    {STORE_DOCTORS, 1, "doctors_by_name"},
    {STORE_LOCATIONS, 0, "locations_by_code"},
    {STORE_LOCATIONS, 1, "locations_by_name"},
};

/* The directory as the test knows it: records by key, and the place of a record in an order. */
class Model {
public:
    explicit Model(const OrderCase &c) : c_(c) {}

    static std::vector<std::string> place(const OrderCase &c, const Bytes &r)
    {
        switch (c.kind) {
        case STORE_AREAS: {
            std::string name = field(r.data(), AREA_NAME, AREA_NAME_WIDTH);
            return {fold(name), name};
        }
        case STORE_DOCTORS: {
            std::string code = field(r.data(), 0, CODE_WIDTH);
            if (c.order == 0)
                return {code};
            return {fold(field(r.data(), DOCTOR_NAME_PART_1, 30)),
                    fold(field(r.data(), DOCTOR_NAME_PART_2, 30)), code};
        }
        case STORE_LOCATIONS: {
            std::string code = field(r.data(), 0, CODE_WIDTH);
            if (c.order == 0)
                return {code};
            return {fold(field(r.data(), LOCATION_NAME, LOCATION_NAME_WIDTH)), code};
        }
        }
        return {};
    }

    std::string key_of(const Bytes &r) const
    {
        return field(r.data(), key_offset(c_.kind), store_key_width(c_.kind));
    }

    void add(const Bytes &r) { records_[key_of(r)] = r; }
    void remove(const std::string &key) { records_.erase(key); }
    const Bytes &record(const std::string &key) const { return records_.at(key); }

    /* Keys in the order. */
    std::vector<std::string> keys() const
    {
        std::vector<std::pair<std::vector<std::string>, std::string>> all;
        for (const auto &entry : records_)
            all.emplace_back(place(c_, entry.second), entry.first);
        std::sort(all.begin(), all.end());
        std::vector<std::string> out;
        for (const auto &p : all)
            out.push_back(p.second);
        return out;
    }

    /* The page after (or before) a place, as the store should deliver it. */
    std::vector<std::string> around(const std::vector<std::string> &at, bool after,
                                    size_t count) const
    {
        std::vector<std::string> out;
        for (const std::string &key : keys()) {
            auto p = place(c_, records_.at(key));
            if (after ? p > at : p < at)
                out.push_back(key);
        }
        if (after && out.size() > count)
            out.resize(count);
        if (!after && out.size() > count)
            out.erase(out.begin(), out.end() - static_cast<long>(count));
        return out;
    }

private:
    OrderCase c_;
    std::map<std::string, Bytes> records_;
};

/* A model of the records that the generator makes for a run of count (seed 1), in the order. */
inline Model generated_model(const OrderCase &order, long count)
{
    Model model(order);
    Bytes record(store_record_size(order.kind));
    for (long n = 0; n < count; ++n) {
        generate_record(order.kind, count, 1, n, record.data());
        model.add(record);
    }
    return model;
}

/* A record of the kind with a key and a name; duplicate names come from the short name lists. */
inline Bytes make(StoreKind kind, int i)
{
    static const char *const surnames[] = {"Smith",    "smith", "Jones", "O'Brien", "de Vries",
                                           "De Vries", "Zed",   "Adams", "ADAMS",   "Brown"};
    static const char *const given[] = {"Ann", "ann", "Bob", "Cyril"};
    char code[16];
    /* 37 and 1000 are coprime: the codes are distinct and their order is not the name order */
    snprintf(code, sizeof code, "C%05d", (i * 37) % 1000);
    switch (kind) {
    case STORE_AREAS:
        return area(std::string(surnames[i % 10]) + " " + std::to_string(i / 10 % 7) +
                    std::string(static_cast<size_t>(i / 70), 'x'));
    case STORE_DOCTORS: return doctor(code, surnames[i % 10], given[i / 10 % 4]);
    case STORE_LOCATIONS: return location(code, std::string(surnames[i % 10]) + " clinic");
    }
    return {};
}

/* The key of slot i as a heap block of exactly the key's width, so that reading past it shows. */
inline std::unique_ptr<char[]> anchor_of(StoreKind kind, const Bytes &page, int32_t slot)
{
    size_t width = store_key_width(kind);
    std::unique_ptr<char[]> anchor(new char[width]);
    memcpy(anchor.get(),
           page.data() + static_cast<size_t>(slot) * store_entry_size(kind) + key_offset(kind),
           width);
    return anchor;
}

/* Whether the kind's remembered places hold what their packed form promises
 * (store_places_check), with what does not as the failure's message. */
inline ::testing::AssertionResult places_sound(StoreKind kind)
{
    std::string what;
    if (store_places_check(kind, &what))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the remembered places: " << what;
}

/* Checks the page contract: entries fill slots 0..n-1 and every later slot is all blanks. */
inline std::vector<std::string> checked_keys(StoreKind kind, const Bytes &page, int32_t count)
{
    std::vector<std::string> keys = page_keys(kind, page, count);
    size_t size = store_entry_size(kind);
    for (size_t i = keys.size(); i < static_cast<size_t>(count); ++i)
        EXPECT_EQ(field(page.data(), i * size, size), std::string(size, ' ')) << "slot " << i;
    return keys;
}

inline std::vector<std::string> walk_forward(const OrderCase &c, int32_t count)
{
    Bytes page(static_cast<size_t>(count) * store_entry_size(c.kind), 0);
    std::vector<std::string> all;
    EXPECT_EQ(list(c.kind, FIRST, nullptr, c.order, page.data(), count), 0);
    for (int pages = 0; pages < 1000; ++pages) {
        std::vector<std::string> keys = checked_keys(c.kind, page, count);
        EXPECT_TRUE(places_sound(c.kind));
        all.insert(all.end(), keys.begin(), keys.end());
        if (keys.empty())
            break;
        auto anchor = anchor_of(c.kind, page, static_cast<int32_t>(keys.size()) - 1);
        EXPECT_EQ(list(c.kind, AFTER, anchor.get(), c.order, page.data(), count), 0);
    }
    return all;
}

inline std::vector<std::string> walk_backward(const OrderCase &c, int32_t count)
{
    Bytes page(static_cast<size_t>(count) * store_entry_size(c.kind), 0);
    std::vector<std::string> all;
    EXPECT_EQ(list(c.kind, LAST, nullptr, c.order, page.data(), count), 0);
    for (int pages = 0; pages < 1000; ++pages) {
        std::vector<std::string> keys = checked_keys(c.kind, page, count);
        EXPECT_TRUE(places_sound(c.kind));
        all.insert(all.begin(), keys.begin(), keys.end());
        if (keys.empty())
            break;
        auto anchor = anchor_of(c.kind, page, 0);
        EXPECT_EQ(list(c.kind, BEFORE, anchor.get(), c.order, page.data(), count), 0);
    }
    return all;
}

using Row = std::vector<SqlValue>; /* in the table's column order: key, sort names, record */

/* The row that the store itself writes for a record of make() (which holds no NUL). */
inline Row store_row(StoreKind kind, const Bytes &record)
{
    std::vector<std::string> place = Model::place({kind, 1, ""}, record);
    Row row{blob_value(place.back())};
    for (size_t i = 0; i + 1 < place.size(); ++i)
        row.push_back(blob_value(place[i]));
    row.push_back(record_value(record));
    return row;
}

inline std::string rtrim(std::string s)
{
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

} // namespace store_test

#endif
