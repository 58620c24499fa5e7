/* Reading a file whole, and the names in a directory (files.h). */
#include "tests/common/files.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace test_common {

// Reads whole files and lists directories for the tests; a directory that cannot be opened gives
// an empty list, just as an unreadable file gives an empty text.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> names_in(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    // A null d ends the loop before readdir is called.
    while (dirent *e = d ? readdir(d) : nullptr) {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name.compare(0, prefix.size(), prefix) == 0)
            names.push_back(name);
    }
    if (d)
        closedir(d);
    // readdir promises no order, so sorting makes lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace test_common
