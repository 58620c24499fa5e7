/* Calling an export and telling its outcome (see export_run.h). */
#include "demo/export_run.h"

#include <stdio.h>
#include <string.h>

#include "demo/demo_texts.h"
#include "host/host_library.h"
#include "platform/hostkit/hostkit.h"
#include "platform/store/admin.h"
#include "platform/store/status.h"

namespace {

// The results list the remembered entries in this order; export_remembered_key completes each
// prefix with the station.
const char *remembered_prefixes[] = {"CurrentArea:", "CurrentDoctor:", "CurrentLocation:"};

/* Appends text, cut into lines of width; continuation lines start with `indent`. */
void add_wrapped(std::vector<std::string> *lines, const std::string &text,
                 const std::string &indent, size_t width)
{
    // The first pass runs even for empty text, so every call adds at least one line. With width 10
    // and an indent of 4, 18 characters are cut into 10, 6 and 2. Room never falls below 1, so the
    // loop ends even when the indent fills the width.
    std::string rest = text;
    bool first = true;
    while (first || !rest.empty()) {
        std::string lead = first ? std::string() : indent;
        size_t room = width > lead.size() ? width - lead.size() : 1;
        lines->push_back(lead + rest.substr(0, room));
        rest = rest.size() > room ? rest.substr(room) : std::string();
        first = false;
    }
}

std::string padded(const std::string &text, size_t width)
{
    // Text that fills the column still gets one blank, so it never runs into what follows.
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

/* Formats one of the demo's texts with its conversions. */
template <typename... Values> std::string text_of(DemoText text, Values... values)
{
    // Lines are cut at 255 bytes. The compiler cannot check values against a text looked up at run
    // time, so callers cast them to what the table's conversions take, such as long for %ld.
    char line[256];
    snprintf(line, sizeof line, demo_text(text), values...);
    return line;
}

void remembered_lines(const ExportOutcome &outcome, uint32_t station, size_t width,
                      std::vector<std::string> *lines)
{
    lines->push_back(text_of(TEXT_REMEMBERED_FOR, (unsigned long)station));
    for (const RememberedEntry &entry : outcome.remembered) {
        std::string shown;
        if (entry.status == 0)
            shown = record_view_text((const unsigned char *)entry.value.data(),
                                     (int)entry.value.size());
        else if (entry.status == STORE_NOT_FOUND)
            shown = demo_text(TEXT_NONE_REMEMBERED);
        else if (entry.status == STORE_UNAVAILABLE)
            shown = demo_text(TEXT_REMEMBERED_UNAVAILABLE);
        else
            shown = text_of(TEXT_REMEMBERED_UNREADABLE, (long)entry.status);
        // The longest key, "CurrentLocation:" with eight hex digits, has 24 characters, so the
        // values line up after the 26 columns.
        add_wrapped(lines, "  " + padded(entry.key, 26) + shown, "    ", width);
    }
}

/* The first entry of the export's kind: whether the store answers the list calls at all. */
int32_t first_entry_status(ExportId id)
{
    std::vector<unsigned char> page(store_entry_size(STORE_DOCTORS)); /* the largest entry */
    // Only the status matters; the entry read into page is dropped. Exports not named here ask for
    // the locations.
    switch (id) {
    case EXPORT_LOOKUP_AREAS: return area_list(0, nullptr, page.data(), 1);
    case EXPORT_LOOKUP_DOCTORS:
    case EXPORT_NEW_DOCTOR: return doctor_list(1, 0, 0, nullptr, 0, page.data(), 1);
    default: return location_list(1, 0, 0, nullptr, 0, page.data(), 1);
    }
}

void report_lines(size_t width, std::vector<std::string> *lines)
{
    int32_t count = hostkit_report_count();
    if (count == 0) {
        lines->push_back(demo_text(TEXT_NO_REPORTS));
        return;
    }
    lines->push_back(text_of(TEXT_REPORTS, (long)count));
    for (int32_t i = 0; i < count; ++i) {
        const HostkitReport *report = hostkit_report(i);
        // A report that cannot be had is passed over, though the count printed above includes it.
        if (!report)
            continue;
        add_wrapped(lines,
                    text_of(TEXT_REPORT_HEAD, (unsigned long)report->failure_code,
                            (unsigned)report->kind,
                            report->source_id[0] ? report->source_id : demo_text(TEXT_BLANK_SOURCE),
                            report->sender_id[0] ? report->sender_id : demo_text(TEXT_NO_SENDER)),
                    "    ", width);
        add_wrapped(lines,
                    text_of(TEXT_REPORT_TEXT,
                            report->text[0] ? report->text : demo_text(TEXT_NO_REPORT_TEXT)),
                    "       ", width);
    }
}

} // namespace

std::string export_remembered_key(const char *prefix, uint32_t station)
{
    char key[64];
    // The station is in upper-case hex without leading zeros: station 26 with "CurrentArea:" gives
    // "CurrentArea:1A".
    snprintf(key, sizeof key, "%s%lX", prefix, (unsigned long)station);
    return key;
}

// Clears the old reports and write note, calls the export, then collects what the call left
// behind: its record, the store's condition and the remembered entries. The reports stay in
// hostkit, where report_lines reads them, so the outcome must be printed before another run clears
// them.
ExportOutcome export_run(const LookupsLibrary *library, ExportId id, DemoHost *host,
                         int32_t start_mode, uint32_t station)
{
    ExportOutcome outcome;
    outcome.id = id;
    outcome.start_mode = start_mode;
    // The buffer has exactly the size of the export's record and starts out as blanks; it is shown
    // only when the result is not zero.
    outcome.out.assign((size_t)export_info(id)->record->size, ' ');
    hostkit_clear_reports();
    store_take_write_note(nullptr); /* what the demo's own writes left */
    outcome.result = library_call(library, id, &host->context, start_mode, outcome.out.data());
    // Taken before the store calls below, so that the note is the one the export left.
    store_condition_take_note(&outcome.store);
    // A zero result does not say whether the user left or the store failed, so the store is asked
    // for an entry to find out.
    if (!outcome.result)
        store_condition_note(&outcome.store, first_entry_status(id));
    // Read after the call, so the entries show what it remembered. A failed read keeps its status
    // and an empty value, and remembered_lines chooses its words by that status.
    for (const char *prefix : remembered_prefixes) {
        RememberedEntry entry;
        entry.key = export_remembered_key(prefix, station);
        char value[100] = {0};
        entry.status = store_condition_note(&outcome.store, setting_get(entry.key.c_str(), value));
        value[sizeof value - 1] = '\0';
        if (entry.status == 0)
            entry.value = value;
        outcome.remembered.push_back(entry);
    }
    return outcome;
}

void export_outcome_lines(const ExportOutcome &outcome, uint32_t station, size_t width,
                          std::vector<std::string> *lines)
{
    const ExportInfo *info = export_info(outcome.id);
    if (info->is_lookup)
        lines->push_back(text_of(TEXT_LOOKUP_RETURNED, info->name, (long)outcome.start_mode,
                                 (unsigned)outcome.result));
    else
        lines->push_back(text_of(TEXT_FORM_RETURNED, info->name, (unsigned)outcome.result));
    if (outcome.result) {
        lines->push_back(text_of(TEXT_RECORD_BYTES, info->record->name, info->record->size));
        record_view_lines(info->record, outcome.out.data(), width, lines);
    } else if (!info->is_lookup && outcome.store.note == STORE_NOTE_UNKNOWN) {
        lines->push_back(demo_text(TEXT_CREATED_UNKNOWN));
    } else {
        lines->push_back(demo_text(info->is_lookup ? TEXT_NOTHING_CHOSEN : TEXT_NOTHING_CREATED));
    }
    // The write note and the failing state are separate: an outcome can show either line, both or
    // neither.
    if (outcome.store.note != STORE_NOTE_NONE)
        add_wrapped(lines, store_condition_note_line(outcome.store), "  ", width);
    if (outcome.store.failing())
        add_wrapped(lines, store_condition_line(outcome.store), "  ", width);
    remembered_lines(outcome, station, width, lines);
    report_lines(width, lines);
}
