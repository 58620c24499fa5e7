/* A test's temporary directory (temp_dir.h). */
#include "tests/common/temp_dir.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace test_common {

TempDir::TempDir()
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error)
        base = "/tmp";
    std::string pattern = (base / "lookups-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary directory " + pattern + ": " +
                                 strerror(errno));
    path_ = name.data();
}

TempDir::~TempDir()
{
    std::error_code ignored; /* a test that made part of it unreadable has failed already */
    std::filesystem::remove_all(path_, ignored);
}

} // namespace test_common
