/* dirtool STORE info [--json]: what the store is and what it holds, as a person reads it or as
 * one JSON object for scripts. It only looks (admin.h store_target_open_to_look): a missing
 * store is refused, and nothing is made, upgraded or written.
 *
 *   store      /home/ann/.local/share/lookups-demo/demo.db
 *   backend    sqlite
 *   schema     version 3
 *   areas      300
 *   doctors    300
 *   locations  300
 *   settings   9, of 3 workstations
 *   size       1,191,936 bytes (1.2 MB)
 *
 * On PostgreSQL also the server's version, whether the server it reads from is a standby, and
 * whether a pooler is in front. What the backend does not know is left out (null in JSON). */
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/progress.h"
#include "tools/dirtool/station_keys.h"
#include "tools/dirtool/usage.h"

namespace {

const StoreKind KINDS[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};
const char *const KIND_NAMES[] = {"areas", "doctors", "locations"};

/* One fact of the store's engine: known, or not (the backend has no such fact). */
struct Fact {
    bool known = false;
    std::string value;
};

/* What info says. */
struct Info {
    std::string store, backend;
    Fact schema, schema_current, size, server_version, standby, pooler;
    long long records[3] = {0, 0, 0};
    long long settings = 0, workstations = 0;
};

/* The fact by name into *fact; false (the store's reason told) when the store failed. */
bool read_fact(const char *name, Fact *fact, std::string *error)
{
    int32_t status = store_engine_fact(name, &fact->value);
    fact->known = status == STORE_OK;
    if (status == STORE_OK || status == STORE_NOT_FOUND)
        return true;
    *error = command_store_reason(status);
    return false;
}

/* Counts the settings and the workstations that have any. */
struct SettingCount {
    long long settings = 0;
    std::set<uint32_t> stations;
};

int32_t count_setting(const std::string &key, const std::string &, void *context)
{
    SettingCount &c = *static_cast<SettingCount *>(context);
    ++c.settings;
    const SettingKey k = station_key_read(key);
    if (k.what == SettingClass::remembered)
        c.stations.insert(k.station);
    return 0;
}

bool gather(const CommandLine &line, Info *info, std::string *error)
{
    info->store = line.store.shown;
    int32_t status = STORE_OK;
    for (int i = 0; status == STORE_OK && i < 3; ++i)
        status = store_record_count(KINDS[i], &info->records[i]);
    SettingCount counted;
    if (status == STORE_OK)
        status = store_setting_each(count_setting, &counted);
    if (status != STORE_OK) {
        *error = command_store_reason(status);
        return false;
    }
    info->settings = counted.settings;
    info->workstations = static_cast<long long>(counted.stations.size());
    Fact backend;
    const struct {
        const char *name;
        Fact *into;
    } facts[] = {
        {"backend", &backend},
        {"schema version", &info->schema},
        {"schema version current", &info->schema_current},
        {"size", &info->size},
        {"server version", &info->server_version},
        {"standby", &info->standby},
        {"pooler", &info->pooler},
    };
    for (const auto &f : facts)
        if (!read_fact(f.name, f.into, error))
            return false;
    info->backend = backend.value;
    return true;
}

/* "1,191,936 bytes (1.2 MB)" */
std::string size_shown(const std::string &bytes)
{
    const long long n = atoll(bytes.c_str());
    std::string text = progress_grouped(static_cast<long>(n)) + (n == 1 ? " byte" : " bytes");
    if (n >= 1000000) {
        char scaled[32];
        snprintf(scaled, sizeof scaled, " (%.1f %s)",
                 n >= 1000000000 ? static_cast<double>(n) / 1e9 : static_cast<double>(n) / 1e6,
                 n >= 1000000000 ? "GB" : "MB");
        text += scaled;
    }
    return text;
}

std::string schema_shown(const Info &info)
{
    std::string text = "version " + info.schema.value;
    if (info.schema_current.known && info.schema.value != info.schema_current.value)
        text += " (the current version is " + info.schema_current.value +
                ": the next open that may write upgrades it)";
    return text;
}

void print_text(const Info &info)
{
    std::vector<std::pair<std::string, std::string>> rows = {
        {"store", info.store},
        {"backend", info.backend},
    };
    if (info.schema.known)
        rows.emplace_back("schema", schema_shown(info));
    for (int i = 0; i < 3; ++i)
        rows.emplace_back(KIND_NAMES[i], progress_grouped(static_cast<long>(info.records[i])));
    rows.emplace_back("settings", progress_grouped(static_cast<long>(info.settings)) + ", of " +
                                      progress_grouped(static_cast<long>(info.workstations)) +
                                      (info.workstations == 1 ? " workstation" : " workstations"));
    if (info.size.known)
        rows.emplace_back("size", size_shown(info.size.value));
    if (info.server_version.known)
        rows.emplace_back("server", "PostgreSQL " + info.server_version.value);
    if (info.standby.known)
        rows.emplace_back("standby", info.standby.value);
    if (info.pooler.known)
        rows.emplace_back("pooler", info.pooler.value);
    for (const auto &row : rows)
        printf("%-10s %s\n", row.first.c_str(), row.second.c_str());
}

/* text as a JSON string: UTF-8 passed through, a byte that is not UTF-8 as U+FFFD, the quote, the
 * backslash and control characters escaped. */
std::string json_string(const std::string &text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            size_t at = i;
            const char32_t ch = codepage_next_utf8(text, &at);
            out += ch == CODEPAGE_NO_CHAR ? std::string("\xEF\xBF\xBD") : text.substr(i, at - i);
            i = at;
        }
    }
    return out + "\"";
}

std::string json_number_or_null(const Fact &f)
{
    const bool number =
        f.known && !f.value.empty() && f.value.find_first_not_of("0123456789") == std::string::npos;
    return number ? f.value : "null";
}

std::string json_yes_no(const Fact &f)
{
    return !f.known ? "null" : f.value == "yes" ? "true" : "false";
}

void print_json(const Info &info)
{
    std::string out = "{";
    auto field = [&](const char *name, const std::string &value) {
        out += std::string(out.size() > 1 ? ", " : "") + "\"" + name + "\": " + value;
    };
    field("store", json_string(info.store));
    field("backend", json_string(info.backend));
    field("schema_version", json_number_or_null(info.schema));
    field("schema_version_current", json_number_or_null(info.schema_current));
    for (int i = 0; i < 3; ++i)
        field(KIND_NAMES[i], std::to_string(info.records[i]));
    field("settings", std::to_string(info.settings));
    field("workstations", std::to_string(info.workstations));
    field("size_bytes", json_number_or_null(info.size));
    field("server_version",
          info.server_version.known ? json_string(info.server_version.value) : "null");
    field("standby", json_yes_no(info.standby));
    field("pooler", json_yes_no(info.pooler));
    printf("%s}\n", out.c_str());
}

} // namespace

int command_info(const CommandLine &line)
{
    bool json = false;
    for (const std::string &a : line.rest) {
        if (a == "--json")
            json = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error("unknown option " + usage_quoted(a) + " for info: it takes --json",
                               line.command);
        else
            return usage_error("unexpected argument " + usage_quoted(a) +
                                   ": info takes no argument but --json",
                               line.command);
    }
    return command_looking_at(line, [&] {
        Info info;
        std::string error;
        if (!gather(line, &info, &error))
            return command_failed(error);
        if (json)
            print_json(info);
        else
            print_text(info);
        return fflush(stdout) == 0 && !ferror(stdout)
                   ? static_cast<int>(DIRTOOL_DONE)
                   : command_failed("writing standard output: the information is incomplete");
    });
}
