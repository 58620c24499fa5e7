/* How the demo's store answered the demo's own calls: the first failure they met since it was
 * last asked, with the store's reason, so that a store that cannot be reached is told as such on
 * the results screen and the status line, never taken for an empty or a missing entry.
 *
 * A call that finds no such setting (STORE_NOT_FOUND) is no failure; every other non-zero status
 * is. STORE_UNAVAILABLE (the server cannot be reached) is told as "the store is unavailable",
 * any other failure as "the store failed" with its status. Beside failures it keeps what the
 * store noted of the writes (a save stored on a PostgreSQL primary whose synchronous standby has
 * not confirmed it, or one whose outcome is unknown), so that the results and the status line
 * tell that too. */
#ifndef DEMO_STORE_CONDITION_H
#define DEMO_STORE_CONDITION_H

#include <stdint.h>

#include <string>

struct StoreCondition {
    int32_t status = 0;    /* the first failure's StoreStatus, or 0 while the store answers */
    std::string reason;    /* the store's text of it, in the code page, on one line */
    int32_t note = 0;      /* what the store noted of the writes (admin.h StoreWriteNote) */
    std::string note_text; /* its text, as reason */

    bool failing() const { return status != 0; }
};

/* Notes the status of a store call that was just made: the first failure is kept with the
 * store's reason (store_last_error). Returns status. */
int32_t store_condition_note(StoreCondition *condition, int32_t status);

/* Takes what the store noted of the writes made since it was last asked (admin.h
 * store_take_write_note: a write stored without its synchronous standby's confirmation, or one
 * of unknown outcome) into condition. */
void store_condition_take_note(StoreCondition *condition);

/* The results' line of the note ("Stored, not yet confirmed by the standby: ..."), "" for none. */
std::string store_condition_note_line(const StoreCondition &condition);

/* The results' line that says what came of the store ("The store is unavailable: ..."), in the
 * demo's language and code page; "" while the store answers. */
std::string store_condition_line(const StoreCondition &condition);

/* The status line's notice ("Store unavailable |"), or that of the note ("Standby has not
 * confirmed |"), or "" while the store answers and noted nothing. */
const char *store_condition_notice(const StoreCondition &condition);

#endif
