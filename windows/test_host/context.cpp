/* The library's reading of the host's context: the colours it hands the screen library. */
#include "windows/test_host/test_host.h"

#include "host/keys.h"

namespace test_host {

/* The colours that the library hands the screen library come from DisplaySettings bytes 28-31
 * (colour_a 0x1F, colour_border 0x1E, colour_c 0x30, colour_d 0x4F), read through the context's
 * settings pointer at byte 8. */
void check_colours()
{
    Check check(
        "context: colours are read from DisplaySettings bytes 28-31 through the pointer at byte 8");
    struct Row {
        const char *name;
        bool form;
        const char *colours; /* the call log's line, after the screen's handle */
    };
    const Row rows[] = {
        {"lookup_areas", false, ", 0x1F, 0x1F, 0x4F)"},
        {"CreateNewLocation", true, ", 0x30, 0x1F, 0x4F)"},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        platform.vault_add_area(area("North", 1).data());
        platform.headless_record_calls(1);
        keys({KEY_ESCAPE});
        std::string out(84, '\0');
        if (row.form)
            exports.CreateNewLocation(&out[0], context());
        else
            exports.lookup_areas(context(), 1, 0, &out[0]);
        std::string log = platform.headless_call_log();
        check.expect(log.find(std::string("screen_set_colours(S1") + row.colours) !=
                         std::string::npos,
                     "%s: no screen_set_colours(S1%s", row.name, row.colours);
        check.expect(log.find("screen_set_border_colour(S1, 0x1E)") != std::string::npos,
                     "%s: no screen_set_border_colour(S1, 0x1E)", row.name);
        expect_clean(check, row.name);
    }
}

} // namespace test_host
