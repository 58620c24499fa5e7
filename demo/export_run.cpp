/* Calling an export and telling its outcome (see export_run.h). */
#include "demo/export_run.h"

#include <stdio.h>
#include <string.h>

#include "host/host_library.h"
#include "platform/hostkit/hostkit.h"

namespace {

const char *remembered_prefixes[] = {"CurrentArea:", "CurrentDoctor:", "CurrentLocation:"};

/* Appends text, cut into lines of EXPORT_LINE_WIDTH; continuation lines start with `indent`. */
void add_wrapped(std::vector<std::string> *lines, const std::string &text, const std::string &indent) {
    std::string rest = text;
    bool first = true;
    while (first || !rest.empty()) {
        std::string lead = first ? std::string() : indent;
        size_t room = EXPORT_LINE_WIDTH - lead.size();
        lines->push_back(lead + rest.substr(0, room));
        rest = rest.size() > room ? rest.substr(room) : std::string();
        first = false;
    }
}

std::string padded(const std::string &text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

void remembered_lines(uint32_t station, std::vector<std::string> *lines) {
    char heading[64];
    snprintf(heading, sizeof heading, "Remembered for station %lu:", (unsigned long)station);
    lines->push_back(heading);
    for (const char *prefix : remembered_prefixes) {
        std::string key = export_remembered_key(prefix, station);
        char value[100] = {0};
        std::string shown = "(none)";
        if (setting_get(key.c_str(), value) == 0) {
            value[sizeof value - 1] = '\0';
            shown = record_view_text((const unsigned char *)value, (int)strlen(value));
        }
        add_wrapped(lines, "  " + padded(key, 26) + shown, "    ");
    }
}

void report_lines(std::vector<std::string> *lines) {
    int32_t count = hostkit_report_count();
    if (count == 0) {
        lines->push_back("Failure reports posted: none");
        return;
    }
    lines->push_back("Failure reports posted: " + std::to_string(count));
    for (int32_t i = 0; i < count; ++i) {
        const HostkitReport *report = hostkit_report(i);
        if (!report)
            continue;
        char head[128];
        snprintf(head, sizeof head, "  code 0x%08lX  kind %u  source %s  sender %s",
                 (unsigned long)report->failure_code, (unsigned)report->kind,
                 report->source_id[0] ? report->source_id : "(blank)",
                 report->sender_id[0] ? report->sender_id : "(none)");
        lines->push_back(head);
        add_wrapped(lines, std::string("  text ") + (report->text[0] ? report->text : "(none)"),
                    "       ");
    }
}

} // namespace

std::string export_remembered_key(const char *prefix, uint32_t station) {
    char key[64];
    snprintf(key, sizeof key, "%s%lX", prefix, (unsigned long)station);
    return key;
}

ExportOutcome export_run(const LookupsLibrary *library, ExportId id, DemoHost *host,
                         int32_t start_mode) {
    ExportOutcome outcome;
    outcome.id = id;
    outcome.start_mode = start_mode;
    outcome.out.assign((size_t)export_info(id)->record->size, ' ');
    hostkit_clear_reports();
    outcome.result = library_call(library, id, &host->context, start_mode, outcome.out.data());
    return outcome;
}

void export_outcome_lines(const ExportOutcome &outcome, uint32_t station,
                          std::vector<std::string> *lines) {
    const ExportInfo *info = export_info(outcome.id);
    char head[96];
    if (info->is_lookup)
        snprintf(head, sizeof head, "%s (start mode %ld) returned %u", info->name,
                 (long)outcome.start_mode, (unsigned)outcome.result);
    else
        snprintf(head, sizeof head, "%s returned %u", info->name, (unsigned)outcome.result);
    lines->push_back(head);
    if (outcome.result) {
        char what[64];
        snprintf(what, sizeof what, "%s, %d bytes:", info->record->name, info->record->size);
        lines->push_back(what);
        record_view_lines(info->record, outcome.out.data(), lines);
    } else {
        lines->push_back(info->is_lookup ? "Nothing chosen: no record returned."
                                         : "Nothing created: no record returned.");
    }
    remembered_lines(station, lines);
    report_lines(lines);
}
