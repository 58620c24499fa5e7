/* The store stand-in through the host's ordinals: its pages, orders, refusals and byte-exact
 * records, and its file: kept across close and open, a foreign file refused and left alone, a
 * change that cannot be saved refused. */
#include "windows/test_host/test_host.h"

#include <stdio.h>

namespace test_host {

/* The store stand-in through the host's ordinals: the page contract that the record window
 * relies on, the refusal of an existing code, and records kept byte for byte. */
void check_store()
{
    Check check("store: pages in both orders and all four directions, refusals, whole records");
    if (!platform_reset(check))
        return;
    /* Code order C1 < C2 < C3; name order (case folded) c3 "alpha" < C1 "Beta" < C2 "gamma". */
    const std::string c1 = location("C1", 1, "Beta"), c2 = location("C2", 1, "gamma"),
                      c3 = location("C3", 0, "alpha");
    for (const std::string *record : {&c2, &c3, &c1})
        check.expect(platform.vault_add_location(record->data()) == 0, "seeding a location failed");
    const std::string blank_slot(40, ' ');

    struct Row {
        int32_t direction, order;
        const char *anchor;
        int32_t count;
        std::vector<const std::string *> entries;
    };
    const Row rows[] = {
        {0, 0, nullptr, 10, {&c1, &c2, &c3}},
        {1, 0, nullptr, 2, {&c2, &c3}},
        {2, 0, "C1      ", 10, {&c2, &c3}},
        {3, 0, "C3      ", 10, {&c1, &c2}},
        {3, 0, "C2", 10, {&c1}},      /* a NUL ends the anchor early */
        {2, 0, "C0      ", 1, {&c1}}, /* an anchor need not be stored under the code order */
        {0, 1, nullptr, 10, {&c3, &c1, &c2}},
        {2, 1, "C3      ", 10, {&c1, &c2}},
        {3, 1, "C2      ", 10, {&c3, &c1}},
        {1, 1, nullptr, 1, {&c2}},
        {2, 1, "C9      ", 10, {}}, /* never stored: no place in the name order */
        {2, 0, "C3      ", 10, {}},
    };
    for (const Row &row : rows) {
        std::string page(40 * 10, '#');
        int32_t status =
            platform.location_list(1, 0, row.direction, row.anchor, row.order, &page[0], row.count);
        std::string want;
        for (const std::string *entry : row.entries)
            want += *entry;
        while (want.size() < 40 * (size_t)row.count)
            want += blank_slot;
        char what[120];
        snprintf(what, sizeof what,
                 "location_list(direction %d, order %d, anchor \"%s\", count %d)",
                 (int)row.direction, (int)row.order, row.anchor ? row.anchor : "", (int)row.count);
        check.expect(status == 0, "%s returned %d", what, (int)status);
        same_bytes(check, what, page.data(), want);
        check.expect(page.substr(40 * (size_t)row.count) ==
                         std::string(40 * (10 - (size_t)row.count), '#'),
                     "%s wrote beyond its count", what);
    }

    check.expect(platform.location_write("        ", location("C2", 1, "again").data()) != 0,
                 "adding an existing code was not refused");
    check.expect(platform.location_write("        ", location("", 1, "no code").data()) != 0,
                 "adding a blank code was not refused");
    std::string out(40, '?');
    check.expect(platform.location_read("C2      ", &out[0]) == 0 && out == c2,
                 "C2 changed by a refused add");

    const std::string full = doctor("D1", 1, "Smith", "Ann", "Dr");
    check.expect(platform.doctor_write("        ", full.data()) == 0,
                 "doctor_write of a new code failed");
    std::string read_back(373, '?');
    check.expect(platform.doctor_read("D1      ", &read_back[0]) == 0, "doctor_read of D1 failed");
    same_bytes(check, "doctor record kept", read_back.data(), full);
    std::string page(130 * 2, '#');
    platform.doctor_list(1, 0, 0, nullptr, 0, &page[0], 2);
    same_bytes(check, "doctor list entry", page.data(), doctor_entry(full) + std::string(130, ' '));
}

/* The store's own file: what was stored is there after closing and opening again; a file that is
 * not a store file is refused and left as it was. */
void check_store_file()
{
    Check check("store: a file-backed store keeps records and settings across close and open");
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    const std::string dir(temp, length), records = dir + "lookups_test_vault.txt",
                                         settings = dir + "lookups_test_shelf.txt";
    DeleteFileA(records.c_str());
    DeleteFileA(settings.c_str());
    const std::string kept = doctor("F1", 1, "File", "Kept", "Dr");
    check.expect(platform.vault_open(records.c_str()) == 0, "vault_open of a new file: %s",
                 platform.vault_last_error());
    check.expect(platform.shelf_open(settings.c_str()) == 0, "shelf_open of a new file failed");
    check.expect(platform.doctor_write("        ", kept.data()) == 0, "doctor_write failed");
    check.expect(platform.vault_add_area(area("Filed", 4).data()) == 0, "vault_add_area failed");
    check.expect(platform.setting_put("Key with blanks ", "value  ") == 0, "setting_put failed");
    platform.vault_close();
    platform.shelf_close();

    check.expect(platform.vault_open(records.c_str()) == 0, "vault_open again: %s",
                 platform.vault_last_error());
    check.expect(platform.shelf_open(settings.c_str()) == 0, "shelf_open again failed");
    std::string read_back(373, '?');
    check.expect(platform.doctor_read("F1      ", &read_back[0]) == 0, "the doctor is gone");
    same_bytes(check, "doctor after reopening", read_back.data(), kept);
    std::string page(84 * 2, '?');
    platform.area_list(0, nullptr, &page[0], 2);
    same_bytes(check, "areas after reopening", page.data(),
               area("Filed", 4) + std::string(84, ' '));
    check.expect(setting("Key with blanks ") == "value  ", "the setting is \"%s\"",
                 setting("Key with blanks ").c_str());

    const char foreign[] = "not a store file\n";
    if (FILE *file = fopen(records.c_str(), "wb")) {
        fputs(foreign, file);
        fclose(file);
    }
    check.expect(platform.vault_open(records.c_str()) != 0, "a foreign file was opened as a store");
    check.expect(platform.doctor_read("F1      ", &read_back[0]) != 0,
                 "the store is open after a refused file");
    std::string left;
    if (FILE *file = fopen(records.c_str(), "rb")) {
        char chunk[64];
        size_t got = fread(chunk, 1, sizeof chunk, file);
        left.assign(chunk, got);
        fclose(file);
    }
    check.expect(left == foreign, "the refused file was changed");

    /* A file that cannot be written: the change is refused and not kept. */
    const std::string unwritable = dir + "lookups_no_such_folder\\vault.txt";
    check.expect(platform.vault_open(unwritable.c_str()) == 0,
                 "vault_open of a file not yet written failed");
    check.expect(platform.vault_add_area(area("Lost", 5).data()) == STORE_DATABASE,
                 "a change that could not be saved was not refused");
    check.expect(platform.area_list(0, nullptr, &page[0], 2) == 0 &&
                     page == std::string(84 * 2, ' '),
                 "a change that could not be saved was kept");
    platform.vault_close();
    platform.shelf_close();
    DeleteFileA(records.c_str());
    DeleteFileA(settings.c_str());
}

} // namespace test_host
