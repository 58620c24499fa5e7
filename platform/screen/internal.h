/* The screen library stand-in's own records and the operations its files share. Nothing outside
 * platform/screen includes this header.
 *
 * Coordinates. A screen's content is a plane of rows and columns numbered from 0: its labels and
 * fields sit on it at the positions the menu or the screen file gave them. The screen's interior
 * (width x height cells, top-left at the screen's position on the display) shows the part of the
 * content from (scroll_row, scroll_column) on. A border, when the screen has one, lies one cell
 * outside the interior.
 *
 * Invariants kept by every operation:
 *   - a field's text holds exactly as many characters as its template has data positions ('#'),
 *     blank-padded, and never holds a NUL;
 *   - 0 <= cursor <= text length for every field; current is -1 exactly when there are no fields;
 *   - 0 <= scroll_column <= max(0, natural width - width), the same for rows and the height;
 *   - a handle is live from its creation until it is closed (screens, files) or handed to
 *     screen_from_menu (menus); operations on a handle that is not live do nothing. */
#ifndef PLATFORM_SCREEN_INTERNAL_H
#define PLATFORM_SCREEN_INTERNAL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen_library.h"
#include "platform/screen/backend.h"

struct CodePage;

namespace cscape {

enum {
    DISPLAY_ROWS = 25, /* the PC text screen that every backend shows */
    DISPLAY_COLUMNS = 80,
    DISPLAY_MAX_ROWS = 200, /* the most a larger terminal makes of the display */
    DISPLAY_MAX_COLUMNS = 400,
    CONTENT_MAX_ROWS = 1000,    /* no label or field lies on a row at or past this */
    CONTENT_MAX_COLUMNS = 1000, /* no label or field reaches past this column */
    TEMPLATE_MAX = 1000,        /* longest field template */
    POSITION_LIMIT = 10000,     /* screen positions and sizes are clamped to +/- this */
};

enum FieldKind {
    FIELD_PLAIN, /* shown, can hold the cursor, takes no typing */
    FIELD_TEXT,  /* behaviour's slot 3 is string_field_key: holds a text; takes typing and editing
                    keys when slot 1 is string_field_enter (fields.cpp) */
    FIELD_MENU,  /* behaviour's slot 3 is menu_field_key: a choice, not editable */
};

struct Cell {
    char ch;      /* the character shown */
    uint8_t attr; /* PC colour attribute: low nibble foreground, high nibble background */
};

struct Field {
    int32_t row = 0;    /* content row of the template */
    int32_t column = 0; /* content column of the template's first character */
    std::string tmpl;   /* the template as given; '#' is a data position */
    std::string text;   /* one character per data position, blank-padded */
    const FieldBehaviour *behaviour = nullptr; /* as given, may be null */
    FieldKind kind = FIELD_PLAIN;              /* decided by the behaviour at creation */
    int32_t cursor = 0;                        /* editing position, 0 .. text length */
};

struct Label {
    int32_t row = 0;    /* content row */
    int32_t column = 0; /* content column of the first character */
    std::string text;   /* shown as it is in the background colour */
};

/* Labels and fields, in creation order: what a menu builds and a screen file describes. */
struct Layout {
    std::vector<Field> fields; /* field numbers are indices into this */
    std::vector<Label> labels;
};

FieldKind field_kind_of(const FieldBehaviour *behaviour);
int32_t template_data_width(const std::string &tmpl);
/* A field at (row, column). Its text is initialised from `initial` (may be null), read up to a
 * NUL or the field's data width, whichever comes first. */
Field field_make(int32_t row, int32_t column, const std::string &tmpl,
                 const FieldBehaviour *behaviour, const char *initial);
/* Copies text into the field as screen_set_field_text does (never reads past the width). */
void field_fill(Field &field, const char *text);
/* Natural extent of a layout: one past the last column and row that a label or field covers. */
int32_t layout_width(const Layout &layout);
int32_t layout_height(const Layout &layout);

} /* namespace cscape */

/* The records behind the opaque handles of host/screen_library.h. */

struct Menu {
    int32_t number = 0; /* M1, M2, ... in the call log */
    int32_t row = 0;    /* position where the next label or field goes */
    int32_t column = 0;
    bool finished = false; /* menu_finish was called: further menu_printf is ignored */
    cscape::Layout layout;
};

struct Screen {
    int32_t number = 0;                    /* S1, S2, ... in the call log */
    cscape::Layout layout;                 /* labels and fields; the screen owns the field texts */
    int32_t row = 1, column = 1;           /* display position of the interior's top-left cell */
    int32_t width = 1, height = 1;         /* visible interior, in columns and rows */
    int32_t scroll_row = 0;                /* first content row shown */
    int32_t scroll_column = 0;             /* first content column shown */
    uint8_t colour_window = 0x07;          /* c1: background and labels */
    uint8_t colour_field = 0x07;           /* c2: fields */
    uint8_t colour_cursor = 0x70;          /* c3: the cursor field */
    uint8_t colour_border = 0x07;          /* the border, its title and its prompt */
    ScreenHandler border = nullptr;        /* bd_prompt draws the prompt border; others none */
    ScreenHandler window_class = nullptr;  /* kept, no effect */
    ScreenHandler mouse_handler = nullptr; /* kept, no effect */
    int32_t mode = 0, style = 0;           /* kept, no effect */
    std::string title;                     /* centred in the border's top line */
    std::string prompt;                    /* in the border's bottom line */
    KeyHandler key_handler = nullptr;      /* runs first for every key of screen_run */
    int32_t current = -1;                  /* the cursor field, -1 when there are no fields */
    int32_t result = 0;                    /* last value given to screen_set_result */
    bool exit_requested = false;           /* screen_exit called during the current run */
    int32_t running = 0;                   /* nesting depth of screen_run on this screen */
    bool close_pending = false;            /* closed while running: freed when the run returns */
    bool painted = false;                  /* on the display; saved holds what it covers */
    int32_t saved_top = 0, saved_left = 0; /* display rectangle that saved covers */
    int32_t saved_rows = 0, saved_columns = 0;
    std::vector<cscape::Cell> saved; /* the cells under the screen, row by row */
};

namespace cscape {

/* Handles: creation numbers and liveness (handles.cpp). */
int32_t handle_next_number(char kind); /* 'S', 'M' or 'F' */
void handle_reset_numbers(void);
void handle_add(Screen *screen);
void handle_add(Menu *menu);
void handle_add(ScreenFile *file);
void handle_remove(Screen *screen);
void handle_remove(Menu *menu);
void handle_remove(ScreenFile *file);
bool handle_live(const Screen *screen);
bool handle_live(const Menu *menu);
bool handle_live(const ScreenFile *file);
int32_t handle_count_screens(void);
int32_t handle_count_files(void);
int32_t screen_file_number(const ScreenFile *file); /* F1, F2, ... (screen_file.cpp) */

/* Screens (screen.cpp). */
Screen *screen_make(Layout &&layout); /* null when out of memory; registers the handle */
void screen_destroy(Screen *screen);  /* frees, without touching the display */
void screen_clamp_scroll(Screen *screen);
int32_t screen_natural_width(const Screen *screen);
int32_t screen_natural_height(const Screen *screen);

/* Fields and editing (fields.cpp). */
void field_move_to(Screen *screen, int32_t field);      /* out of range is ignored */
void field_step(Screen *screen, int32_t delta);         /* +1 next, -1 previous, wrapping */
void field_vertical(Screen *screen, int32_t direction); /* +1 down, -1 up, geometric */
bool field_edit_key(Screen *screen, int32_t key); /* true when the cursor field took the key */

/* Drawing on the display (draw.cpp). The display is a grid of cells kept here, DISPLAY_ROWS x
 * DISPLAY_COLUMNS unless the terminal backend makes it as large as a larger terminal (up to
 * DISPLAY_MAX_*); every change also goes to the backend. */
CSCAPE_FOR_MODULE void display_set_size(int32_t rows,
                                        int32_t columns); /* clamped to those bounds */
CSCAPE_FOR_MODULE int32_t display_rows(void);
CSCAPE_FOR_MODULE int32_t display_columns(void);
void display_put(int32_t row, int32_t column, char ch, uint8_t attr);
Cell display_get(int32_t row, int32_t column);
void display_clear(void); /* blanks with attribute 0x07 */
CSCAPE_FOR_MODULE void
display_push_all(void);             /* sends every cell to the backend again (after a resize) */
void draw_paint(Screen *screen);    /* saves the covered cells (first time) and draws it all */
void draw_interior(Screen *screen); /* labels, background and fields */
void draw_field(Screen *screen, int32_t field);
void draw_fields(Screen *screen);
void draw_border(Screen *screen);
void draw_prompt_line(Screen *screen);
void draw_restore(Screen *screen);      /* gives back the covered cells */
void draw_place_cursor(Screen *screen); /* tells the backend where the text cursor belongs */

/* The code page that the display shows and the keyboard types (screen_codepage.cpp). */
CSCAPE_FOR_MODULE const CodePage &display_codepage(void);
/* Whether a text field takes the byte as typed text: a printable character of the code page. */
bool display_typeable(unsigned char byte);

/* Tone bookkeeping shared by sound_tone and the headless counters (headless.cpp). */
void headless_note_tone(int32_t tone);
/* True (once) when the test asked the named operation to fail next (headless.cpp). */
bool headless_take_failure(const char *operation);

} /* namespace cscape */

#endif
