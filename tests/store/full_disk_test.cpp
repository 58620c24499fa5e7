/* A store of the current version on a full disk, opened by a new process: its lookups page as
 * usual, a save is refused cleanly, saying the disk is full, with nothing of it stored (a form
 * then posts its report and shows the host's message 6, as for any refused write), and once
 * space is freed the same process's next save works. With the store's log files beside it, as
 * its last writer left them, and without them (a store last closed by a program that removes
 * them, whose log index cannot be made on the full disk). */
#include <sys/wait.h>
#include <unistd.h>

#include "conditions.h"
#include "programs.h"
#include "tools/generate/generate.h"
#include "walk.h"

namespace store_test {
namespace {

const OrderCase LOCATIONS_BY_NAME{STORE_LOCATIONS, 1, "locations_by_name"};
const OrderCase DOCTORS_BY_NAME{STORE_DOCTORS, 1, "doctors_by_name"};

/* The store at path: 300 generated records of each kind, closed. */
void make_store(const std::string &path)
{
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    std::string error;
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS})
        ASSERT_EQ(generate_directory(kind, 300, 1, &error), 0) << error;
    store_close();
}

class FullDisk : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!disk_.skip().empty())
            GTEST_SKIP() << disk_.skip();
        make_store(path_);
        if (!GetParam()) {
            unlink((path_ + "-wal").c_str());
            unlink((path_ + "-shm").c_str());
        }
        disk_.fill();
    }
    void TearDown() override { store_close(); }

    SmallDisk disk_{8};
    const std::string path_ = disk_.file("store.db");
};

TEST_P(FullDisk, LookupsPageAndASaveIsRefusedUntilSpaceIsFreed)
{
    int asked[2], freed[2];
    ASSERT_EQ(pipe(asked), 0);
    ASSERT_EQ(pipe(freed), 0);
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) { /* the new process */
        close(asked[0]);
        close(freed[1]);
        [&] {
            ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
            EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10),
                      generated_model(LOCATIONS_BY_NAME, 300).keys());
            EXPECT_EQ(walk_backward(DOCTORS_BY_NAME, 10),
                      generated_model(DOCTORS_BY_NAME, 300).keys());
            Bytes d = doctor("DFULL1", "Fuller", "Disk");
            EXPECT_NE(doctor_write("        ", d.data()), 0);
            EXPECT_NE(std::string(store_last_error()).find("the disk is full"), std::string::npos)
                << store_last_error();
            EXPECT_NE(setting_put("CurrentDoctor:1", "DFULL1  "), 0);
            Bytes out(DOCTOR_SIZE);
            EXPECT_EQ(doctor_read("DFULL1  ", out.data()), STORE_NOT_FOUND) << "nothing stored";
            EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10),
                      generated_model(LOCATIONS_BY_NAME, 300).keys())
                << "the lookups still page after the refusal";
            char c = 'a';
            ASSERT_EQ(write(asked[1], &c, 1), 1);
            ASSERT_EQ(read(freed[0], &c, 1), 1);
            EXPECT_EQ(doctor_write("        ", d.data()), 0) << store_last_error();
            EXPECT_EQ(setting_put("CurrentDoctor:1", "DFULL1  "), 0) << store_last_error();
            EXPECT_EQ(doctor_read("DFULL1  ", out.data()), 0);
            EXPECT_EQ(out, d);
            store_close();
        }();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    close(asked[1]);
    close(freed[0]);
    char c;
    if (read(asked[0], &c, 1) == 1)
        disk_.free_space();
    ASSERT_EQ(write(freed[1], "f", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the new process's failures are above";
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    Model doctors = generated_model(DOCTORS_BY_NAME, 300);
    doctors.add(doctor("DFULL1", "Fuller", "Disk"));
    EXPECT_EQ(walk_forward(DOCTORS_BY_NAME, 10), doctors.keys());
}

/* The host's form on the full disk (the demo, headless): the save is a refused write. */
TEST_P(FullDisk, FormsSaveIsARefusedWriteAndWorksOnceSpaceIsFreed)
{
    const std::vector<std::string> demo = {DEMO_HOST_PATH,      "--store", path_, "--headless",
                                           "CreateNewLocation", "--keys",  "-"};
    const std::string keys = "text:\"LFULL1\" Tab text:\"Full disk\" F10";
    ProgramRun r = run_program(demo, keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CreateNewLocation returned 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Cannot store the record"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Failure reports posted: 1"), std::string::npos) << r.out;
    disk_.free_space();
    r = run_program(demo, keys);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CreateNewLocation returned 1"), std::string::npos) << r.out;
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    Bytes out(LOCATION_SIZE);
    EXPECT_EQ(location_read("LFULL1  ", out.data()), 0);
}

std::string log_files(const ::testing::TestParamInfo<bool> &info)
{
    return info.param ? "log_files_there" : "no_log_files";
}

INSTANTIATE_TEST_SUITE_P(Stores, FullDisk, ::testing::Bool(), log_files);

} // namespace
} // namespace store_test
