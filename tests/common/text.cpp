/* Fixed-width texts (text.h). */
#include "tests/common/text.h"

#include <string.h>

namespace test_common {

// Brings a text to an exact width, as a string or, by way of that string, straight into a record's
// bytes.
std::string fixed(const std::string &text, size_t width)
{
    std::string out = text.substr(0, width);
    out.resize(width, ' ');
    return out;
}

void put_fixed(char *field, const std::string &text, size_t width)
{
    memcpy(field, fixed(text, width).data(), width);
}

} // namespace test_common
