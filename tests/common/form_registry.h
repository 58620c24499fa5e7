/* The handler registry of a form, written out once for the tests as the forms must build it:
 * the form tests hold each form's registry to it, entry by entry, and the screen-file tests open
 * files with it. Header only; the screen library's handlers come from whatever defines them in
 * the test program (the screen library stand-in). */
#ifndef TESTS_COMMON_FORM_REGISTRY_H
#define TESTS_COMMON_FORM_REGISTRY_H

#include <vector>

#include "host/screen_library.h"

namespace test_common {

/* The 16 entries, the all-zero end entry last: the two field behaviours as entries 1 and 2, the
 * screen library's window class, prompt border and mouse handler as entries 5, 7 and 9, and the
 * form's key handler, under its name, as entry 13; every other entry a group marker. */
inline std::vector<HandlerEntry> form_registry(const FieldBehaviour *string_behaviour,
                                               const FieldBehaviour *menu_behaviour,
                                               const char *key_name, ScreenHandler key_handler)
{
    return {
        {"$0", nullptr, nullptr},
        {"my_string_funcs", nullptr, string_behaviour},
        {"my_gmenu_funcs", nullptr, menu_behaviour},
        {"$9", nullptr, nullptr},
        {"$10", nullptr, nullptr},
        {"sedwin_Class", sedwin_Class, nullptr},
        {"$5", nullptr, nullptr},
        {"bd_prompt", bd_prompt, nullptr},
        {"$6", nullptr, nullptr},
        {"sedmou_GreedyClick", sedmou_GreedyClick, nullptr},
        {"$1", nullptr, nullptr},
        {"$4", nullptr, nullptr},
        {"$2", nullptr, nullptr},
        {key_name, key_handler, nullptr},
        {"$8", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
}

} // namespace test_common

#endif
