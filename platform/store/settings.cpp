/* The settings store (keyshelf): text values by text key, kept in the store's database beside the
 * records (table setting) and reached through dirvault's connection.
 *
 * setting_get(key, value): copies the value into the 100-byte buffer, NUL-terminated, cut to its
 *   first 99 bytes when longer; never writes past the 100th byte. Returns 0 when found;
 *   STORE_NOT_FOUND (buffer untouched) when the key has no value; STORE_BAD_ARGUMENT for a null
 *   argument, STORE_NOT_OPEN or STORE_DATABASE (buffer untouched) otherwise.
 * setting_put(key, value): stores the NUL-terminated value under the key, replacing any earlier
 *   one, durably when it returns 0. Keys and values are bytes: trailing blanks are kept. Returns
 *   STORE_READ_ONLY on a store that may only be read, STORE_BAD_ARGUMENT, STORE_NOT_OPEN or
 *   STORE_DATABASE otherwise. */
#include <string.h>

#include "host/host_library.h"
#include "platform/store/connection.h"
#include "platform/store/status.h"

namespace {

constexpr size_t VALUE_CAPACITY = 100; /* the host's value buffer, terminator included */

const char *const SQL_GET = "SELECT value FROM setting WHERE key = ?1";
const char *const SQL_PUT = "INSERT OR REPLACE INTO setting (key, value) VALUES (?1, ?2)";

bool bind_text(sqlite3_stmt *s, int index, const char *text)
{
    return sqlite3_bind_text(s, index, text, static_cast<int>(strlen(text)), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

} // namespace

int32_t HOST_CALL setting_get(const char *key, char *value)
{
    if (!key || !value)
        return store_fail(STORE_BAD_ARGUMENT, "reading a setting");
    StoreStatement s(SQL_GET);
    if (!s)
        return store_connection() ? STORE_DATABASE : STORE_NOT_OPEN;
    if (!bind_text(s.get(), 1, key))
        return store_fail_database("reading a setting");
    switch (sqlite3_step(s.get())) {
    case SQLITE_ROW: break;
    case SQLITE_DONE: return store_fail(STORE_NOT_FOUND, "reading a setting");
    default: return store_fail_database("reading a setting");
    }
    const unsigned char *text = sqlite3_column_text(s.get(), 0);
    size_t size = text ? static_cast<size_t>(sqlite3_column_bytes(s.get(), 0)) : 0;
    if (size > VALUE_CAPACITY - 1)
        size = VALUE_CAPACITY - 1;
    if (size)
        memcpy(value, text, size);
    value[size] = '\0';
    return STORE_OK;
}

int32_t HOST_CALL setting_put(const char *key, const char *value)
{
    if (!key || !value)
        return store_fail(STORE_BAD_ARGUMENT, "storing a setting");
    int32_t writable = store_check_writable("storing a setting");
    if (writable != STORE_OK)
        return writable;
    StoreStatement s(SQL_PUT);
    if (!s)
        return store_connection() ? STORE_DATABASE : STORE_NOT_OPEN;
    if (!bind_text(s.get(), 1, key) || !bind_text(s.get(), 2, value) ||
        sqlite3_step(s.get()) != SQLITE_DONE)
        return store_fail_database("storing a setting");
    return STORE_OK;
}
