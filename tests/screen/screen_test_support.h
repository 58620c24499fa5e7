/* Shared pieces of the screen library tests: a fixture that starts every test on a fresh
 * headless backend and checks that it leaves no screen or file open, menu-built screens, and the
 * field behaviours the lookups library passes. */
#ifndef TESTS_SCREEN_SUPPORT_H
#define TESTS_SCREEN_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keys.h"
#include "host/screen_library.h"
#include "platform/screen/headless.h"

namespace screen_test {

inline const FieldBehaviour string_behaviour = {
    string_field_enter, nullptr, string_field_key, nullptr, nullptr, 0xFFF1};
inline const FieldBehaviour menu_behaviour = {menu_field_enter, menu_field_exit, menu_field_key,
                                              nullptr,          nullptr,         0};
inline const FieldBehaviour plain_behaviour = {nullptr, nullptr, nullptr, nullptr, nullptr, 0};

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override { headless_reset(); }
    void TearDown() override
    {
        EXPECT_EQ(headless_open_screens(), 0) << "a test left a screen open";
        EXPECT_EQ(headless_open_files(), 0) << "a test left a screen file open";
        headless_reset();
    }
};

/* One field of a menu-built screen: row, column, template, behaviour. */
struct FieldAt {
    int row;
    int column;
    std::string tmpl;
    const FieldBehaviour *behaviour;
};

inline Screen *make_screen(const std::vector<FieldAt> &fields)
{
    Menu *menu = menu_create();
    for (const FieldAt &f : fields) {
        menu_printf(menu, "@p[%d,%d]", f.row, f.column);
        menu_printf(menu, ("@f[" + f.tmpl + "]").c_str(), static_cast<const char *>(nullptr),
                    f.behaviour);
    }
    menu_finish(menu);
    return screen_from_menu(menu);
}

/* A one-column list of `rows` text fields of `width` data positions at column 0. */
inline Screen *make_list(int rows, int width, const FieldBehaviour *behaviour = &string_behaviour)
{
    std::vector<FieldAt> fields;
    for (int r = 0; r < rows; ++r)
        fields.push_back({r, 0, std::string(static_cast<size_t>(width), '#'), behaviour});
    return make_screen(fields);
}

/* `count` characters of display row `row` from `column`, in UTF-8 as the row is. */
inline std::string grid(int row, int column, int count)
{
    const std::string text = headless_row(row);
    size_t start = 0, end = 0;
    int character = 0;
    for (size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            continue; /* inside a character */
        if (character == column)
            start = at;
        if (character == column + count) {
            end = at;
            break;
        }
        end = at;
        ++character;
    }
    return text.substr(start, end - start);
}

inline void push(std::initializer_list<int32_t> keys)
{
    for (int32_t key : keys)
        headless_push_key(key);
}

} /* namespace screen_test */

#endif
