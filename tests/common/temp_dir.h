/* A directory of a test's own under the system's temporary directory ($TMPDIR, else /tmp),
 * removed with everything in it when the object goes away. */
#ifndef TESTS_COMMON_TEMP_DIR_H
#define TESTS_COMMON_TEMP_DIR_H

#include <string>

namespace test_common {

class TempDir {
public:
    /* Makes the directory; throws std::runtime_error, saying why, when it cannot. */
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    /* A name inside the directory. */
    std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace test_common

#endif
