/* The fixture of the forms' tests (form_fixture.h). */
#include "form_fixture.h"

#include <string.h>

#include "host/host_library.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/store/store.h"
#include "tests/common/text.h"

namespace form_test {

// Starts each test from empty fakes and a fresh in-memory store. Recording goes on after the setup
// calls, so the log holds what the test causes, and the '?' fill makes bytes that a form leaves
// alone visible in out.
void FormFixture::SetUp()
{
    headless_reset();
    hostkit_reset();
    clear_message_requests();
    ASSERT_EQ(store_open(":memory:"), 0) << store_last_error();
    dir.copy_screen(form().screen_file, form().screen_file);
    hostkit_set_language_root(dir.prefix().c_str());
    hostkit_set_station_number(0x1A2B);
    headless_record_calls(1);
    out.assign(form().record_size, '?');
}

void FormFixture::TearDown()
{
    EXPECT_EQ(headless_open_files(), 0);
    EXPECT_EQ(headless_open_screens(), 0);
    store_close();
}

void FormFixture::reopen_store()
{
    // An in-memory SQLite database ends with its connection, so closing and opening again gives an
    // empty one.
    store_close();
    ASSERT_EQ(store_open(":memory:"), 0) << store_last_error();
}

void FormFixture::seed(const std::string &code, uint16_t flags)
{
    ASSERT_EQ(form().write("        ", form().seeded(code, flags).data()), 0) << code;
}

std::string FormFixture::stored(const std::string &code)
{
    std::string record(form().record_size, '\0');
    // A failed read becomes a plain text, so that a test can compare a missing record as it does a
    // stored one.
    if (form().read(test_common::fixed(code, 8).c_str(), &record[0]) != 0)
        return "<none>";
    return record;
}

std::string FormFixture::remembered()
{
    char value[100] = {};
    return setting_get(form().station_key, value) == 0 ? std::string(value) : "<none>";
}

uint8_t FormFixture::run(const std::vector<Step> &steps)
{
    return run_form(form().create, out.data(), host, steps);
}

} // namespace form_test
