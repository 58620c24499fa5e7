/* The text of a target (what store_open, store_create and the target calls of store.h take):
 * the blanks around it, which are not part of it, and the one redaction that every target goes
 * through before it is shown to a person or written to a log, whichever backend claims it.
 * Internal to the store; the PostgreSQL module uses target_reason_redacted too. */
#ifndef PLATFORM_STORE_TARGET_H
#define PLATFORM_STORE_TARGET_H

#include <string>

/* Blanks that do not belong to a target: space, tab, line ends, vertical tab, form feed. */
bool target_blank(char c);

/* target without its leading and trailing blanks ("" for null). */
std::string target_trimmed(const char *target);

/* text with every secret that a connection string can carry replaced by "***", however the text
 * was classified (it may be a file path, a string that only looks like a connection string, or
 * the form a backend made of it):
 *   - the value of a `word=value` pair whose word names a secret (password, sslpassword,
 *     oauth_client_secret, ...; any word holding "password", "secret" or "key" after
 *     percent-decoding), quoted or not, with blanks around "=": `password = 'a b'` and
 *     `?pass%77ord=x&...` alike; an unquoted value ends at the next blank, so a `&` query or
 *     anything after it up to a blank is hidden with it;
 *   - the password of a URI's user information: from the first ':' after "://" to the last
 *     '@' (`scheme://user:secret@host`), or of a `user:secret@` part after a '/' or a blank
 *     where no "://" comes before it.
 * What is not a secret is kept as it is, so that a person can still tell which store it is. */
std::string target_redacted(const std::string &text);

/* A parse error of a connection string (libpq's PQconninfoParse) without the parts of the
 * string that it quotes: its first line; a trailing `: "..."` dropped (the URI, or a token of
 * it); any other quoted part that is more than one punctuation character replaced by "***"
 * (`missing "=" after "***" in connection info string`). */
std::string target_reason_redacted(const std::string &reason);

#endif
