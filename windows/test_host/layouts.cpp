/* The host's 32-bit layouts of what crosses the boundary, checked when this file is compiled:
 * the handler registry and its entries, the message block and its report, the context, the user
 * and the display settings, and the four records. */
#include <stddef.h>
#include <stdint.h>

#include "forms/form_runner.h"
#include "host/host_context.h"
#include "host/host_message.h"
#include "host/screen_library.h"
#include "lookup/records.h"

// The other sizes rest on this one: the context and the message block carry addresses in four
// bytes, and address() in the harness cuts a pointer to 32 bits.
static_assert(sizeof(void *) == 4, "the test host is a 32-bit program, like the real host");
static_assert(sizeof(HandlerEntry) == 12, "HandlerEntry: three 32-bit words");
// With function at 4 and data at 8, the first word is left for the name.
static_assert(offsetof(HandlerEntry, function) == 4 && offsetof(HandlerEntry, data) == 8,
              "HandlerEntry: name, function, data");
static_assert(sizeof(FieldBehaviour) == 24, "FieldBehaviour: six 32-bit slots");
// The last slot starts at 20 and ends at 24, the size of the whole structure.
static_assert(offsetof(FieldBehaviour, slot_6) == 20, "FieldBehaviour: slot 6 at bytes 20-23");
static_assert(HOST_MESSAGE_SIZE == 452, "HostMessage: 452 bytes");
static_assert(HOST_MESSAGE_REPORT == 16, "HostMessage: report pointer at bytes 16-19");
static_assert(HOST_MESSAGE_REPORT_LENGTH == 20, "HostMessage: report length at bytes 20-21");
static_assert(HOST_MESSAGE_MARK == 44, "HostMessage: 0xFFFF at bytes 44-45");
static_assert(HOST_MESSAGE_SENDER_ID == 4, "HostMessage: sender id at bytes 4-11");
static_assert(sizeof(ErrorReport) == 148, "ErrorReport: 148 bytes");
// The text starts at 20 and fills the rest, 148 - 20 = 128 bytes, the width to which report_bytes
// pads its expected text.
static_assert(offsetof(ErrorReport, source_id) == 2 && offsetof(ErrorReport, failure_code) == 12 &&
                  offsetof(ErrorReport, blanks_16) == 16 && offsetof(ErrorReport, text) == 20,
              "ErrorReport: kind 0, source id 2, code 12, blanks 16, text 20");
// The message-text function's address at 52 is the last word: 52 + 4 = 56. The harness writes its
// context at these same offsets as plain numbers, so a change here has to be made there too.
static_assert(HOST_CONTEXT_SETTINGS == 8 && HOST_CONTEXT_REPORT_SOURCE == 16 &&
                  HOST_CONTEXT_USER == 24 && HOST_CONTEXT_ACTIVE_SCREEN == 40 &&
                  HOST_CONTEXT_MESSAGE_TEXT == 52 && HOST_CONTEXT_SIZE == 56,
              "HostContext: offsets 8, 16, 24, 40, 52 in 56 bytes");
static_assert(HOST_USER_LANGUAGE == 48 && HOST_REPORT_SOURCE_ID == 18,
              "user language at 48, report source id at 18-25");
static_assert(offsetof(DisplaySettings, error_sound) == 7, "DisplaySettings: byte 7");
static_assert(offsetof(DisplaySettings, error_tone) == 8 && sizeof(int16_t) == 2,
              "DisplaySettings: bytes 8-9");
static_assert(offsetof(DisplaySettings, colour_a) == 28 &&
                  offsetof(DisplaySettings, colour_border) == 29 &&
                  offsetof(DisplaySettings, colour_c) == 30 &&
                  offsetof(DisplaySettings, colour_d) == 31,
              "DisplaySettings: bytes 28-31");
// An odd offset for a 16-bit value holds only while the structure is packed; default alignment
// would move it to an even one.
static_assert(offsetof(DisplaySettings, fallback_language) == 97, "DisplaySettings: bytes 97-98");
// A DoctorEntry is bytes 0-9 and 30-149 of a DoctorRecord, 10 + 120 = 130. A LocationRecord is 8 +
// 2 + 30 = 40.
static_assert(sizeof(AreaRecord) == 84 && sizeof(DoctorEntry) == 130 &&
                  sizeof(DoctorRecord) == 373 && sizeof(LocationRecord) == 40,
              "records: 84, 130, 373 and 40 bytes");
// 16 entries of 12 bytes make 192. Adding or removing a handler stops the build here, and likewise
// for the location registry.
static_assert(sizeof(doctor_registry) / sizeof(HandlerEntry) == 16 &&
                  sizeof(doctor_registry) == 192,
              "doctor registry: 16 entries, 192 bytes");
static_assert(sizeof(location_registry) / sizeof(HandlerEntry) == 16 &&
                  sizeof(location_registry) == 192,
              "location registry: 16 entries, 192 bytes");
