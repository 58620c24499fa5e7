/* Both forms on the SQLite store where another tool or the file's modes have a say: on a store
 * that the user may only read, a save is a refused write (one failure report, then message 6,
 * nothing stored or remembered); on a store made by the earlier schema in which another tool
 * stored a code as TEXT, that code counts as existing (message 9) and is not stored twice. */
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conditions.h"
#include "form_host.h"
#include "forms/failure_report.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tests/common/text.h"

namespace {

using form_test::FakeHost;
using form_test::LanguageDir;

struct Form {
    const char *name;
    uint8_t(HOST_CALL *create)(void *, HostContext *);
    const char *screen_file;
    StoreKind kind;
    const char *remember; /* the settings key for station 0x3D */
};

const Form FORMS[] = {
    {"location", CreateNewLocation, "NEWLOC.L01", STORE_LOCATIONS, "CurrentLocation:3D"},
    {"doctor", CreateNewDoctor, "NEWDOC.L01", STORE_DOCTORS, "CurrentDoctor:3D"},
};

void PrintTo(const Form &f, std::ostream *os) { *os << f.name; }

/* How many stored records have the code (any type of key column). */
int records_with_code(const std::string &code)
{
    struct Count {
        std::string code;
        int found;
    } count{test_common::fixed(code, 8), 0};
    for (StoreKind kind : {STORE_DOCTORS, STORE_LOCATIONS})
        store_record_each(
            kind,
            [](const unsigned char *record, size_t size, void *context) -> int32_t {
                Count &c = *static_cast<Count *>(context);
                c.found += size >= 8 && memcmp(record, c.code.data(), 8) == 0;
                return 0;
            },
            &count);
    return count.found;
}

class FormStoreConditions : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override
    {
        headless_reset();
        hostkit_reset();
        hostkit_set_station_number(0x3D);
        form_test::clear_message_requests();
        /* the screen file beside the store, where the unprivileged reader can read it too */
        dir_.copy_screen(GetParam().screen_file, GetParam().screen_file);
        hostkit_set_language_root(dir_.prefix().c_str());
        memset(out_, '?', sizeof out_);
    }
    void TearDown() override
    {
        EXPECT_EQ(headless_open_files(), 0);
        EXPECT_EQ(headless_open_screens(), 0);
        store_close();
    }

    /* F10 with the code and a name typed; the script then runs out, which ends the form as
     * Escape would. */
    uint8_t save(const std::string &code)
    {
        return form_test::run_form(GetParam().create, out_, host_,
                                   {{KEY_F10, {{0, code}, {1, "Harbour"}}}});
    }

    LanguageDir dir_;
    const std::string path_ = dir_.prefix() + "store.db";
    FakeHost host_;
    unsigned char out_[DOCTOR_RECORD_SIZE];
};

TEST_P(FormStoreConditions, SaveOnAStoreThatMayOnlyBeReadIsARefusedWrite)
{
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    store_close();
    const std::string path = path_;
    EXPECT_UNPRIVILEGED_PASSES(dir_.path(), [&] {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
        EXPECT_EQ(save("RO1"), 0);
        ASSERT_EQ(hostkit_report_count(), 1);
        EXPECT_EQ(hostkit_report(0)->failure_code, store_failure_code(STORE_READ_ONLY));
        EXPECT_EQ(form_test::message_requests(), std::vector<int32_t>{5}) << "message 6";
        EXPECT_EQ(records_with_code("RO1"), 0);
        char value[100];
        EXPECT_EQ(setting_get(GetParam().remember, value), STORE_NOT_FOUND);
        store_close();
    });
    ASSERT_EQ(store_open(path_.c_str()), 0);
    EXPECT_EQ(records_with_code("RO1"), 0);
}

TEST_P(FormStoreConditions, CodeThatAnotherToolStoredAsTextExists)
{
    store_test::make_earlier_store(path_);
    sqlite3 *db = store_test::open_directly(path_);
    std::vector<unsigned char> record(store_record_size(GetParam().kind), ' ');
    memcpy(record.data(), "TX07    ", 8);
    record[8] = 1;
    record[9] = 0;
    std::vector<store_test::SqlValue> row = {store_test::text_value("TX07")};
    for (int names = GetParam().kind == STORE_DOCTORS ? 2 : 1; names > 0; --names)
        row.push_back(store_test::text_value(std::string(30, ' ')));
    row.push_back(store_test::record_value(record));
    ASSERT_EQ(store_test::insert_row(db, store_test::table_of(GetParam().kind), row), SQLITE_OK);
    sqlite3_close(db);

    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    EXPECT_EQ(save("TX07"), 0);
    EXPECT_EQ(form_test::message_requests(), std::vector<int32_t>{8}) << "message 9";
    EXPECT_EQ(hostkit_report_count(), 0);
    EXPECT_EQ(records_with_code("TX07"), 1) << "stored once";
}

INSTANTIATE_TEST_SUITE_P(Forms, FormStoreConditions, ::testing::ValuesIn(FORMS),
                         [](const ::testing::TestParamInfo<Form> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
