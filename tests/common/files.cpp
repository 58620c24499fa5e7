/* Reading a file whole (files.h). */
#include "tests/common/files.h"

#include <fstream>
#include <iterator>

namespace test_common {

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace test_common
