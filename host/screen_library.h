/* The screen library (cscape.dll on the real host) as the lookups library sees it: every
 * operation that the library calls, the handlers whose addresses it passes, and the two records
 * that cross the boundary (FieldBehaviour and HandlerEntry).
 *
 * Handles are opaque; a null handle means failure. Fields of a screen are numbered from 0 in
 * creation order. Key codes are 16-bit PC keyboard codes (scan code in the high byte, character
 * in the low byte) passed as signed 32-bit values.
 *
 * Windows ordinals (see cscape.def beside this file) are given with each declaration. */
#ifndef HOST_SCREEN_LIBRARY_H
#define HOST_SCREEN_LIBRARY_H

#include <stdint.h>

#include "host/call.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Screen Screen;         /* a window with fields, from a menu or a screen file */
typedef struct Menu Menu;             /* a field layout; screen_from_menu makes it a screen */
typedef struct ScreenFile ScreenFile; /* an opened screen file, from which screens are loaded */

/* The address of one of the screen library's own handlers. The lookups library never calls
 * these; it only hands their addresses back to the screen library, which knows their real
 * signatures. */
typedef void(HOST_CALL *ScreenHandler)(void);

/* A screen's key handler: runs before the library's own key handling; non-zero = consumed. */
typedef uint8_t(HOST_CALL *KeyHandler)(Screen *screen, int32_t key);

/* The screen library's record of a field kind's handlers. Six 32-bit slots on the 32-bit host
 * (24 bytes); on a 64-bit build slots 1-5 are pointer-wide.
 *
 *   slot  bytes (32-bit)  content
 *   1     0-3             field-enter handler, or null
 *   2     4-7             field-exit handler, or null
 *   3     8-11            field key handler, or null (string_field_key makes a text field)
 *   4     12-15           null
 *   5     16-19           null
 *   6     20-23           a 32-bit value whose meaning belongs to the screen library */
typedef struct FieldBehaviour FieldBehaviour;
struct FieldBehaviour {
    ScreenHandler slot_1; /* enter handler */
    ScreenHandler slot_2; /* exit handler */
    ScreenHandler slot_3; /* key handler */
    ScreenHandler slot_4; /* unused, null */
    ScreenHandler slot_5; /* unused, null */
    uint32_t slot_6;      /* library value: 0xFFF1 for text fields, 0 for menu fields */
};

/* One entry of a handler registry: the table through which a screen file names behaviours and
 * handlers. A table ends with an entry whose three words are all zero; entries named "$"
 * followed by a number are group markers and carry neither function nor data. 12 bytes on the
 * 32-bit host, three pointer-wide words elsewhere. */
typedef struct HandlerEntry HandlerEntry;
struct HandlerEntry {
    const char *name;       /* NUL-terminated name, as a screen file spells it */
    ScreenHandler function; /* handler address (a KeyHandler for a form's key handler), or null */
    const void *data;       /* a FieldBehaviour, or null */
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(sizeof(FieldBehaviour) == 24, "FieldBehaviour is 24 bytes on the host");
static_assert(sizeof(HandlerEntry) == 12, "HandlerEntry is 12 bytes on the host");
#endif

/* Handlers passed by address. The screen library knows them by address (a field behaviour whose
 * slot 3 is string_field_key is a text field), so the address handed over must be the screen
 * library's own. On Windows a plain declaration would give the address of an import stub inside
 * the lookups DLL; dllimport makes it the address that the loader writes into the import table
 * when the DLL is bound. The screen library defines them, and is built with
 * SCREEN_LIBRARY_BUILD. */
#if defined(_WIN32) && !defined(SCREEN_LIBRARY_BUILD)
#define SCREEN_HANDLER_IMPORT __declspec(dllimport)
#else
#define SCREEN_HANDLER_IMPORT PLATFORM_API /* exported by the screen library */
#endif
SCREEN_HANDLER_IMPORT void HOST_CALL sedwin_Class(void); /* 15: the window class */
SCREEN_HANDLER_IMPORT void HOST_CALL bd_prompt(void); /* 218: border with title and prompt line */
SCREEN_HANDLER_IMPORT void HOST_CALL sedmou_GreedyClick(void); /* 166: mouse handler */
SCREEN_HANDLER_IMPORT void HOST_CALL string_field_enter(void); /* 182: text field, on entering it */
SCREEN_HANDLER_IMPORT void HOST_CALL string_field_key(void);   /* 203: text field, key handling */
SCREEN_HANDLER_IMPORT void HOST_CALL menu_field_enter(void);   /* 181: menu field, on entering it */
SCREEN_HANDLER_IMPORT void HOST_CALL menu_field_exit(void);    /* 179: menu field, on leaving it */
SCREEN_HANDLER_IMPORT void HOST_CALL menu_field_key(void);     /* 185: menu field, key handling */

/* Screen files. */
PLATFORM_API ScreenFile *HOST_CALL scr_file_open(const char *path,
                                                 const HandlerEntry *registry); /* 23 */
PLATFORM_API Screen *HOST_CALL scr_file_load(ScreenFile *file, const char *screen_name,
                                             int32_t zero);   /* 25 */
PLATFORM_API void HOST_CALL scr_file_close(ScreenFile *file); /* 24 */

/* Menus: "@p[row,col]" moves to a position; "@f[template]" adds a field whose template is the
 * bracketed text ('#' a data position) and takes two further arguments, a data pointer and a
 * const FieldBehaviour *. */
PLATFORM_API Menu *HOST_CALL menu_create(void);                               /* 16 */
PLATFORM_API void HOST_CALL menu_printf(Menu *menu, const char *format, ...); /* 19 */
PLATFORM_API void HOST_CALL menu_finish(Menu *menu);                          /* 18 */
PLATFORM_API Screen *HOST_CALL screen_from_menu(Menu *menu);                  /* 20 */

/* Screen set-up. */
PLATFORM_API void HOST_CALL screen_set_mode(Screen *screen, int32_t mode);           /* 58 */
PLATFORM_API void HOST_CALL screen_set_border(Screen *screen, ScreenHandler border); /* 57 */
PLATFORM_API void HOST_CALL screen_set_mouse_handler(Screen *screen,
                                                     ScreenHandler handler);            /* 59 */
PLATFORM_API void HOST_CALL screen_set_key_handler(Screen *screen, KeyHandler handler); /* 69 */
PLATFORM_API void HOST_CALL screen_set_position(Screen *screen, int32_t row,
                                                int32_t column);               /* 54 */
PLATFORM_API void HOST_CALL screen_set_width(Screen *screen, int32_t columns); /* 53 */
PLATFORM_API void HOST_CALL screen_set_height(Screen *screen, int32_t rows);   /* 52 */
PLATFORM_API void HOST_CALL screen_set_colours(Screen *screen, uint8_t c1, uint8_t c2,
                                               uint8_t c3);                           /* 55 */
PLATFORM_API void HOST_CALL screen_set_border_colour(Screen *screen, uint8_t colour); /* 63 */
PLATFORM_API void HOST_CALL screen_set_title(Screen *screen, const char *text);       /* 62 */
PLATFORM_API void HOST_CALL screen_set_prompt(Screen *screen, const char *text);      /* 61 */
PLATFORM_API void HOST_CALL screen_set_style(Screen *screen, int32_t style);          /* 64 */

/* Running a screen. */
PLATFORM_API void HOST_CALL screen_paint(Screen *screen);                     /* 78 */
PLATFORM_API void HOST_CALL screen_goto_field(Screen *screen, int32_t field); /* 98 */
PLATFORM_API int32_t HOST_CALL
screen_run(Screen *screen); /* 89: last screen_set_result; 0 on Escape */
PLATFORM_API void HOST_CALL screen_close(Screen *screen);            /* 90: removes and frees */
PLATFORM_API int32_t HOST_CALL screen_current_field(Screen *screen); /* 47 */
PLATFORM_API void HOST_CALL screen_set_result(Screen *screen, int32_t value); /* 68 */
PLATFORM_API void HOST_CALL
screen_exit(Screen *screen); /* 92: takes effect when the key handler returns */
PLATFORM_API void HOST_CALL screen_field_up(Screen *screen);                         /* 101 */
PLATFORM_API void HOST_CALL screen_field_down(Screen *screen);                       /* 102 */
PLATFORM_API void HOST_CALL screen_field_next(Screen *screen);                       /* 103 */
PLATFORM_API void HOST_CALL screen_field_prev(Screen *screen);                       /* 104 */
PLATFORM_API void HOST_CALL screen_scroll_left(Screen *screen, int32_t columns);     /* 108 */
PLATFORM_API void HOST_CALL screen_scroll_right(Screen *screen, int32_t columns);    /* 110 */
PLATFORM_API const char *HOST_CALL screen_field_text(Screen *screen, int32_t field); /* 129 */
PLATFORM_API void HOST_CALL screen_set_field_text(Screen *screen, const char *text,
                                                  int32_t field); /* 139: copies */
PLATFORM_API void HOST_CALL screen_redraw_fields(Screen *screen); /* 80 */
PLATFORM_API void HOST_CALL display_flush(void);                  /* 10 */
PLATFORM_API int32_t HOST_CALL key_char(int32_t key); /* 14: character byte of a key code */
PLATFORM_API void HOST_CALL sound_tone(int32_t tone, int32_t duration); /* 4 */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
