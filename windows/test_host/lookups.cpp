/* The three lookups: each returns the chosen record byte for byte and remembers it for this
 * workstation, asking the store for ten entries at a time; start mode 0 opens on the remembered
 * entry; in a list shorter than its window, Tab and Shift-Tab stay on the filled rows, so Enter
 * chooses the row under the cursor; Escape returns 0 and leaves the caller's buffer and the
 * settings alone; the mouse handler that the library hands over by its imported address works:
 * a click on the fifth row then Enter returns the fifth record, and the new-location form's
 * screen file names it too, so a click on Save stores the record. */
#include "windows/test_host/test_host.h"

#include <stdio.h>

#include "host/keys.h"

namespace test_host {

void check_location_lookup()
{
    Check check("lookup_locations: PgDn, Down, Enter return the record and remember its code");
    if (!platform_reset(check))
        return;
    const std::vector<std::string> records = seed_locations(check);
    platform.setting_put("LocMaint:DisplayOrder", "0");
    /* The list opens on L001-L020; PgDn brings L006-L025 with the cursor on L006; three Downs
     * move it to L009. */
    keys({KEY_PGDN, HEADLESS_SNAPSHOT, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});
    std::string out(40 + 8, '\x5A');
    uint8_t result = exports.lookup_locations(context(), 1, 0, &out[0]);
    check.expect(result == 1, "result %d, expected 1", result);
    same_bytes(check, "out", out.data(), records[8]);
    check.expect(out.substr(40) == std::string(8, '\x5A'),
                 "bytes written beyond the 40 of a LocationRecord");
    check.expect(setting(station_key("CurrentLocation:")) == "L009    ",
                 "remembered \"%s\", expected \"L009    \"",
                 setting(station_key("CurrentLocation:")).c_str());
    /* Pages: first (1-10) and after L010 (11-20) to fill, before L001 (nothing) to centre, after
     * L020 (21-25) on PgDn. */
    check.expect(platform.vault_list_calls() == 4, "%d list calls, expected 4",
                 (int)platform.vault_list_calls());
    std::string seen = snapshot(0);
    check.expect(seen.find("< Select Location >") != std::string::npos, "the title was not shown");
    check.expect(seen.find("[L006    ] Site ZU") != std::string::npos &&
                     seen.find("[L025    ]") != std::string::npos &&
                     seen.find("[L005    ]") == std::string::npos,
                 "after PgDn the list does not show L006-L025");
    expect_clean(check, "lookup_locations");
}

/* Start mode 0 opens on the remembered location when it is stored and active; otherwise the
 * list opens on its first page. With no display-order setting that is the name order, whose
 * first entry is L025 ("Site ZB"). */
void check_location_remembered()
{
    Check check("lookup_locations: start mode 0 opens on the remembered, active location");
    struct Row {
        const char *remembered; /* setting value, or null for none */
        int32_t start_mode;
        int chosen; /* 1-based location returned by Enter */
    };
    enum { FIRST_BY_NAME = 25 };
    const Row rows[] = {
        {"L017    ", 0, 17},
        {"L018    ", 0, FIRST_BY_NAME}, /* inactive */
        {"L017    ", 1, FIRST_BY_NAME},
        {"L017    ", -1, FIRST_BY_NAME},
        {"L099    ", 0, FIRST_BY_NAME}, /* not stored */
        {nullptr, 0, FIRST_BY_NAME},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        const std::vector<std::string> records = seed_locations(check);
        if (row.remembered)
            platform.setting_put(station_key("CurrentLocation:").c_str(), row.remembered);
        keys({KEY_ENTER});
        std::string out(40, '\0');
        uint8_t result = exports.lookup_locations(context(), row.start_mode, 0, &out[0]);
        char what[80];
        snprintf(what, sizeof what, "remembered %s, start mode %d",
                 row.remembered ? row.remembered : "nothing", (int)row.start_mode);
        check.expect(result == 1, "%s: result %d", what, result);
        same_bytes(check, what, out.data(), records[(size_t)row.chosen - 1]);
        expect_clean(check, what);
    }
}

void check_doctor_lookup()
{
    Check check(
        "lookup_doctors: name order, composed row, the DoctorEntry bytes and the remembered code");
    if (!platform_reset(check))
        return;
    const std::string d1 = doctor("D1", 1, "Baker", "Carl", ""),
                      d2 = doctor("D2", 1, "Carter", "Eve", "Prof"),
                      d3 = doctor("D3", 3, "adams", "John", "Dr");
    for (const std::string *record : {&d1, &d2, &d3})
        check.expect(platform.vault_add_doctor(record->data()) == 0, "seeding a doctor failed");
    platform.setting_put("DocMaint:DisplayOrder", "1");
    keys({HEADLESS_SNAPSHOT, KEY_ENTER});
    std::string out(130 + 4, '\x5A');
    uint8_t result = exports.lookup_doctors(context(), 1, 0, &out[0]);
    check.expect(result == 1, "result %d, expected 1", result);
    same_bytes(check, "out", out.data(), doctor_entry(d3));
    check.expect(out.substr(130) == std::string(4, '\x5A'),
                 "bytes written beyond the 130 of a DoctorEntry");
    check.expect(setting(station_key("CurrentDoctor:")) == "D3      ", "remembered \"%s\"",
                 setting(station_key("CurrentDoctor:")).c_str());
    std::string seen = snapshot(0);
    check.expect(seen.find("< Select Doctor >") != std::string::npos, "the title was not shown");
    size_t first = seen.find("[D3      ] adams, Dr John");
    check.expect(first != std::string::npos && first < seen.find("[D1      ] Baker, Carl") &&
                     seen.find("[D1      ] Baker, Carl") < seen.find("[D2      ] Carter, Prof Eve"),
                 "rows are not D3, D1, D2 with their composed names");
    expect_clean(check, "lookup_doctors");
}

void check_area_lookup()
{
    Check check("lookup_areas: Down, Enter return the whole 84-byte record and remember its name");
    if (!platform_reset(check))
        return;
    const std::string north = area("North", 1), east = area("East", 2), west = area("West", 3);
    for (const std::string *record : {&north, &east, &west})
        check.expect(platform.vault_add_area(record->data()) == 0, "seeding an area failed");
    keys({KEY_DOWN, KEY_ENTER});
    std::string out(84 + 4, '\x5A');
    uint8_t result = exports.lookup_areas(context(), 1, 0, &out[0]);
    check.expect(result == 1, "result %d, expected 1", result);
    same_bytes(check, "out", out.data(), north); /* East, North, West */
    check.expect(out.substr(84) == std::string(4, '\x5A'),
                 "bytes written beyond the 84 of an AreaRecord");
    check.expect(setting(station_key("CurrentArea:")) == text("North", 20), "remembered \"%s\"",
                 setting(station_key("CurrentArea:")).c_str());
    expect_clean(check, "lookup_areas");
}

void check_short_list_tab()
{
    Check check("lookup_areas: in a short list Tab and Shift-Tab stay on the filled rows");
    struct Row {
        const char *what;
        std::vector<int32_t> script;
        const char *chosen;
    };
    const Row rows[] = {
        /* Three rows, East, North, West: Tab past the last wraps to the first, Shift-Tab on the
         * first goes to the last, never to the empty rows below them. */
        {"Tab three times", {KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER}, "East"},
        {"Shift-Tab", {KEY_SHIFT_TAB, KEY_ENTER}, "West"},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        for (const char *name : {"North", "East", "West"})
            check.expect(platform.vault_add_area(area(name, 1).data()) == 0, "seeding %s failed",
                         name);
        keys(row.script);
        std::string out(84, '\0');
        uint8_t result = exports.lookup_areas(context(), 1, 0, &out[0]);
        check.expect(result == 1, "%s: result %d, expected 1", row.what, result);
        check.expect(out.substr(4, 20) == text(row.chosen, 20), "%s: chose \"%s\", expected %s",
                     row.what, out.substr(4, 20).c_str(), row.chosen);
        expect_clean(check, row.what);
    }
}

void check_escape()
{
    Check check("lookups: Escape, also after scrolling, returns 0 and changes nothing");
    struct Row {
        const char *name;
        LookupFn *lookup;
        const char *prefix;
        std::vector<int32_t> script;
    };
    const Row rows[] = {
        {"lookup_locations", &exports.lookup_locations, "CurrentLocation:", {KEY_ESCAPE}},
        {"lookup_locations",
         &exports.lookup_locations,
         "CurrentLocation:",
         {KEY_PGDN, KEY_END, KEY_UP, KEY_ESCAPE}},
        {"lookup_doctors", &exports.lookup_doctors, "CurrentDoctor:", {KEY_DOWN, KEY_ESCAPE}},
        {"lookup_areas", &exports.lookup_areas, "CurrentArea:", {KEY_HOME, KEY_ESCAPE}},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        seed_locations(check);
        platform.vault_add_doctor(doctor("D1", 1, "Baker", "Carl", "").data());
        platform.vault_add_area(area("North", 1).data());
        platform.setting_put(station_key(row.prefix).c_str(), "before");
        keys(row.script);
        std::string out(400, '\x5A');
        uint8_t result = (*row.lookup)(context(), 1, 0, &out[0]);
        check.expect(result == 0, "%s: result %d, expected 0", row.name, result);
        check.expect(out == std::string(400, '\x5A'), "%s: the caller's buffer was written",
                     row.name);
        check.expect(setting(station_key(row.prefix)) == "before",
                     "%s: the remembered entry changed", row.name);
        expect_clean(check, row.name);
    }
}

void check_mouse()
{
    Check check("the mouse: a click on a lookup's fifth row, and on the new-location form's Save");
    if (!platform_reset(check))
        return;
    const std::vector<std::string> records = seed_locations(check);
    platform.setting_put("LocMaint:DisplayOrder", "0");
    /* The list's rows from display row 3, columns 5 to 49: its fifth row is display row 7. */
    keys({platform.headless_mouse(HEADLESS_MOUSE_CLICK, 7, 20), KEY_ENTER});
    std::string out(40, '\0');
    uint8_t result = exports.lookup_locations(context(), 1, 0, &out[0]);
    check.expect(result == 1, "lookup: result %d, expected 1", result);
    same_bytes(check, "lookup", out.data(), records[4]);
    expect_clean(check, "lookup_locations");

    /* The form's interior from display row 8, column 17: the code field on row 9 from column
     * 31, the name field below it, Save on row 12 from column 31. */
    keys({platform.headless_mouse(HEADLESS_MOUSE_CLICK, 10, 35)});
    platform.headless_push_text("Quay");
    keys({platform.headless_mouse(HEADLESS_MOUSE_CLICK, 9, 33)});
    platform.headless_push_text("M1");
    keys({platform.headless_mouse(HEADLESS_MOUSE_CLICK, 12, 33)});
    std::string made(40, '\0');
    result = exports.CreateNewLocation(&made[0], context());
    check.expect(result == 1, "form: result %d, expected 1", result);
    same_bytes(check, "form", made.data(), location("M1", 1, "Quay"));
    expect_clean(check, "CreateNewLocation");
}

} // namespace test_host
