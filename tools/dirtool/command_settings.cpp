/* dirtool STORE settings list [--station N] [--codepage N]
 * dirtool STORE settings forget --station N
 *
 * list shows the settings by workstation (station_keys.h), on standard output, each value in
 * brackets with its trailing blanks, its text turned from the code page into UTF-8 (a byte
 * without a printable character as \xNN):
 *
 *   station 1 (0x1)
 *     CurrentArea:1            [North               ]
 *     CurrentLocation:1        [L4741669]
 *   directory
 *     DocMaint:DisplayOrder    [1] name order
 *     LocMaint:DisplayOrder    [0] code order
 *   other
 *     Printer                  [LPT1]
 *
 * With --station N only that workstation's entries. list only looks (store_target_open_to_look).
 * forget removes one workstation's remembered entries in one transaction (admin.h
 * store_settings_remove), and nothing else; a workstation without any is refused, so that a
 * mistyped number does not pass for a retired workstation. */
#include <stdio.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/csv_encoding.h"
#include "tools/dirtool/station_keys.h"
#include "tools/dirtool/usage.h"

namespace {

struct SettingsArgs {
    bool forget = false; /* forget, else list */
    bool station_given = false;
    uint32_t station = 0; /* --station */
    CsvEncoding encoding; /* --codepage */
};

const char STATION_RULE[] =
    "--station takes a workstation number from 0 to 4294967295 (0xFFFFFFFF), decimal or "
    "hexadecimal with 0x";

/* Reads "list|forget [--station N] [--codepage N]"; 0, or the usage exit status with the problem
 * told (DIRTOOL_FAILED when the code page cannot be loaded). */
int parse_settings(const DirtoolCommand &command, std::vector<std::string> args,
                   SettingsArgs *parsed)
{
    if (args.empty())
        return usage_error("settings needs list or forget", &command);
    if (args[0] != "list" && args[0] != "forget")
        return usage_error("settings takes list or forget, not " + usage_quoted(args[0]), &command);
    parsed->forget = args[0] == "forget";
    args.erase(args.begin());
    std::string problem;
    for (size_t i = 0; i < args.size();) {
        std::string value;
        bool missing = false;
        if (!parsed->forget && usage_take_value(&args, i, "--codepage", &value, &missing)) {
            unsigned long long number = 0;
            if (missing || !command_number(value, 9999, &number) ||
                !codepage_known(static_cast<int32_t>(number)))
                return usage_error(std::string("--codepage takes 850 (the default), 437, 858 or "
                                               "1252") +
                                       (missing ? "" : ", not " + usage_quoted(value)),
                                   &command);
            parsed->encoding.number = static_cast<int32_t>(number);
        } else if (usage_take_value(&args, i, "--station", &value, &missing)) {
            if (missing || !station_number(value, &parsed->station))
                return usage_error(STATION_RULE + (missing ? "" : ", not " + usage_quoted(value)),
                                   &command);
            parsed->station_given = true;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage_error("unknown option " + usage_quoted(args[i]) + " for settings " +
                                   (parsed->forget ? "forget: it takes --station N"
                                                   : "list: it takes --station N and --codepage N"),
                               &command);
        } else {
            return usage_error("unexpected argument " + usage_quoted(args[i]) + ": settings " +
                                   (parsed->forget ? "forget" : "list") + " takes no argument",
                               &command);
        }
    }
    if (parsed->forget && !parsed->station_given)
        return usage_error("settings forget needs --station N: the workstation to forget",
                           &command);
    if (!parsed->forget && !csv_encoding_load(&parsed->encoding, &problem))
        return command_failed(problem);
    return 0;
}

/* A stored value as list shows it: in brackets, UTF-8, \xNN for a byte that the code page does
 * not print. */
std::string value_shown(const CodePage &page, const std::string &value)
{
    std::string out = "[";
    for (unsigned char byte : value) {
        if (codepage_printable(page, byte) && byte != '\\') {
            codepage_append_utf8(&out, codepage_char(page, byte));
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out + "]";
}

/* The key for a column of the list, whatever bytes it holds. */
std::string key_shown(const std::string &key)
{
    std::string out;
    for (unsigned char byte : key) {
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += static_cast<char>(byte);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

typedef std::vector<std::pair<std::string, std::string>> Settings; /* key, value */

/* The settings sorted into their groups. */
struct Grouped {
    std::map<uint32_t, Settings> stations; /* by station, each in key order */
    Settings display_orders;
    Settings others;
};

int32_t group_setting(const std::string &key, const std::string &value, void *context)
{
    Grouped &g = *static_cast<Grouped *>(context);
    const SettingKey k = station_key_read(key);
    Settings &into = k.what == SettingClass::remembered      ? g.stations[k.station]
                     : k.what == SettingClass::display_order ? g.display_orders
                                                             : g.others;
    into.emplace_back(key, value);
    return 0;
}

void print_group(const std::string &title, const Settings &settings, const CodePage &page)
{
    printf("%s\n", title.c_str());
    for (const auto &s : settings) {
        std::string shown = value_shown(page, s.second);
        const SettingKey k = station_key_read(s.first);
        if (k.what == SettingClass::display_order)
            shown += std::string(" ") + station_display_order(s.second, k.locations);
        printf("  %-24s %s\n", key_shown(s.first).c_str(), shown.c_str());
    }
}

int list_settings(const SettingsArgs &args)
{
    Grouped g;
    int32_t status = store_setting_each(group_setting, &g);
    if (status != STORE_OK)
        return command_failed(command_store_reason(status));
    const CodePage &page = args.encoding.page;
    if (args.station_given) {
        auto found = g.stations.find(args.station);
        if (found == g.stations.end())
            printf("station %s: no remembered entries\n", station_shown(args.station).c_str());
        else
            print_group("station " + station_shown(args.station), found->second, page);
    } else {
        for (const auto &station : g.stations)
            print_group("station " + station_shown(station.first), station.second, page);
        if (!g.display_orders.empty())
            print_group("directory", g.display_orders, page);
        if (!g.others.empty())
            print_group("other", g.others, page);
        if (g.stations.empty() && g.display_orders.empty() && g.others.empty())
            printf("no settings\n");
    }
    if (fflush(stdout) != 0 || ferror(stdout))
        return command_failed("writing standard output: the list is incomplete");
    return DIRTOOL_DONE;
}

int forget_station(const CommandLine &line, uint32_t station)
{
    long long removed = 0;
    int32_t status = store_settings_remove(station_keys(station), &removed);
    if (status != STORE_OK)
        return command_failed(command_store_reason(status) + "; nothing removed");
    if (removed == 0)
        return command_failed("station " + station_shown(station) +
                              " has no remembered entries in " + line.store.shown +
                              "; nothing removed");
    fprintf(stderr, "dirtool: forgot %lld remembered %s of station %s\n", removed,
            removed == 1 ? "entry" : "entries", station_shown(station).c_str());
    return DIRTOOL_DONE;
}

} // namespace

int command_settings(const CommandLine &line)
{
    SettingsArgs args;
    if (int bad = parse_settings(*line.command, line.rest, &args))
        return bad;
    if (args.forget)
        return command_on_store(line, false, [&] { return forget_station(line, args.station); });
    return command_looking_at(line, [&] { return list_settings(args); });
}
