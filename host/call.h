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

/* The interface of each shared library built here is marked, and nothing else of it is exported:
 * every library is compiled with hidden visibility, and on ELF these make the marked
 * declarations the only visible symbols (the C++ runtime's template code that a library makes
 * stays inside it too: cmake/exports.map).
 *
 *   LOOKUP_API    the five exports of the lookups library (lookups.h). On Windows its export
 *                 table comes from lookups.def (names and ordinals 1 to 5).
 *   PLATFORM_API  an operation of a platform library: the screen library, the record and
 *                 settings stores and the host services that the lookups library calls
 *                 (screen_library.h, host_library.h), and the stand-ins' own control
 *                 operations (platform/). On Windows the stand-in DLLs' .def files export them.
 *
 * lookups.h and the headers it includes are C as well as C++, for a host written in C. */
#ifdef __cplusplus
#define HOST_EXTERN_C extern "C"
#else
#define HOST_EXTERN_C extern
#include <assert.h> /* static_assert (C11) */
#endif

#if defined(_WIN32)
#define LOOKUP_API HOST_EXTERN_C
#define PLATFORM_API
#else
#define LOOKUP_API HOST_EXTERN_C __attribute__((visibility("default")))
#define PLATFORM_API __attribute__((visibility("default")))
#endif

#endif
