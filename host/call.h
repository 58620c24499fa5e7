/* The one calling convention of every function that crosses between the lookups library and its
 * host: the five exports, the screen library and host library operations that the library calls,
 * and the handlers that it passes by address (key handlers, the message-text function).
 *
 * The real host is a 32-bit Windows program whose libraries use the C convention (__cdecl): the
 * caller pops the arguments, names are undecorated, and variadic calls such as menu_printf work.
 * Elsewhere the platform's default C convention is the same thing. Changing the convention is a
 * change of this one line; every declaration in host/ and lookups.h goes through HOST_CALL. */
#ifndef HOST_CALL_H
#define HOST_CALL_H

#if defined(_WIN32) && defined(__i386__)
#define HOST_CALL __cdecl
#else
#define HOST_CALL
#endif

/* Marks the five exports. On Windows the export table comes from lookups.def (names and
 * ordinals 1 to 5); on ELF the library is built with hidden visibility and this makes the five
 * exports the only visible symbols. */
#if defined(_WIN32)
#define LOOKUP_API extern "C"
#else
#define LOOKUP_API extern "C" __attribute__((visibility("default")))
#endif

#endif
