/* The demo's store calls and what they met (see store_condition.h). */
#include "demo/store_condition.h"

#include <stdio.h>

#include <vector>

#include "demo/demo_texts.h"
#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"

namespace {

/* The store's reason on one line in the code page: line ends and other control bytes (a server's
 * message may hold them) as blanks, blanks at the ends left out. */
std::string one_line(const std::string &text)
{
    // Converted first, so that the loop below judges the code page's bytes, the ones that will be
    // shown.
    std::string line = demo_text_in_codepage(demo_codepage(), text);
    // The cast matters where char is signed: a byte from 0x80 up would be negative there, count as
    // below 0x20 and be blanked.
    for (char &c : line)
        if ((unsigned char)c < 0x20 || c == 0x7F)
            c = ' ';
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    // Both ends are inclusive, hence the + 1: for "  ab " first is 2 and the last non-blank is 3,
    // so 2 characters are kept.
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

} // namespace

int32_t store_condition_note(StoreCondition *condition, int32_t status)
{
    // Once a failure is held, later ones pass through without touching it, so status and reason
    // stay those of the same call.
    if (status == STORE_OK || status == STORE_NOT_FOUND || condition->failing())
        return status;
    condition->status = status;
    const char *reason = store_last_error();
    condition->reason = one_line(reason ? reason : "");
    // A failure without a usable text still gets a reason: status 7 gives "status 7".
    if (condition->reason.empty())
        condition->reason = "status " + std::to_string(status);
    return status;
}

// Replaces the note and text of an earlier take, and leaves status and reason alone.
void store_condition_take_note(StoreCondition *condition)
{
    std::string text;
    condition->note = store_take_write_note(&text);
    condition->note_text = one_line(text);
}

std::string store_condition_note_line(const StoreCondition &condition)
{
    if (condition.note == STORE_NOTE_NONE)
        return std::string();
    const char *format = demo_text(condition.note == STORE_NOTE_UNKNOWN ? TEXT_WRITE_UNKNOWN
                                                                        : TEXT_WRITE_UNCONFIRMED);
    // Room for the note's text plus 256 bytes for the format's own words and the terminator;
    // snprintf cuts anything longer.
    std::vector<char> line(condition.note_text.size() + 256);
    snprintf(line.data(), line.size(), format, condition.note_text.c_str());
    return line.data();
}

std::string store_condition_line(const StoreCondition &condition)
{
    if (!condition.failing())
        return std::string();
    // The choice fixes the arguments too: the unavailable format takes only the reason, the failed
    // one a long and then the reason, so the texts of each language must match.
    const bool unavailable = condition.status == STORE_UNAVAILABLE;
    const char *format = demo_text(unavailable ? TEXT_STORE_UNAVAILABLE : TEXT_STORE_FAILED);
    std::vector<char> line(condition.reason.size() + 256);
    if (unavailable)
        snprintf(line.data(), line.size(), format, condition.reason.c_str());
    else
        snprintf(line.data(), line.size(), format, (long)condition.status,
                 condition.reason.c_str());
    return line.data();
}

const char *store_condition_notice(const StoreCondition &condition)
{
    // A failure outranks a note: the note's notice shows only while no failure is held.
    if (!condition.failing())
        return condition.note == STORE_NOTE_UNKNOWN       ? demo_text(TEXT_UNKNOWN_NOTICE)
               : condition.note == STORE_NOTE_UNCONFIRMED ? demo_text(TEXT_UNCONFIRMED_NOTICE)
                                                          : "";
    return demo_text(condition.status == STORE_UNAVAILABLE ? TEXT_STORE_UNAVAILABLE_NOTICE
                                                           : TEXT_STORE_FAILING_NOTICE);
}
