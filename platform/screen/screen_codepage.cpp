/* The screen library stand-in's code page (interface: screen_codepage.h). Loaded on first use,
 * so that a host that never sets one gets 850 (or ASCII alone where the build has no
 * conversion); every backend reads it through display_codepage. */
#include "platform/screen/screen_codepage.h"

#include <stdio.h>

#include <string>

#include "platform/codepage/codepage.h"
#include "platform/screen/backend.h"
#include "platform/screen/internal.h"

namespace cscape {
namespace {

CodePage &page(void)
{
    static CodePage *current = [] {
        CodePage *fresh = new CodePage;
        std::string ignored; /* no conversion: ASCII alone, as the page then is */
        codepage_load(CODEPAGE_DEFAULT, fresh, &ignored);
        return fresh;
    }();
    return *current;
}

} /* namespace */

const CodePage &display_codepage(void) { return page(); }

bool display_typeable(unsigned char byte) { return codepage_printable(page(), byte); }

} /* namespace cscape */

using namespace cscape;

extern "C" {

int32_t HOST_CALL screen_set_codepage(int32_t number, char *why, int32_t capacity)
{
    CodePage loaded;
    std::string reason;
    if (!codepage_load(number, &loaded, &reason)) {
        if (why != nullptr && capacity > 0)
            snprintf(why, static_cast<size_t>(capacity), "%s", reason.c_str());
        return SCREEN_CODEPAGE_REFUSED;
    }
    page() = loaded;
    display_push_all(); /* what is on the display may show otherwise now */
    return SCREEN_CODEPAGE_OK;
}

int32_t HOST_CALL screen_get_codepage(void) { return page().number; }

} /* extern "C" */
