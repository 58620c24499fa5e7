/* The form runner and the forms' handler registries.
 *
 * A form's screen lives in a screen file of the user's language; the screen file names field
 * behaviours and handlers, and the screen library resolves those names through the registry that
 * run_new_record_form hands to scr_file_open. Each form has its own registry of 16 entries, the
 * last the all-zero end entry, with its own two field-behaviour records:
 *
 *   entry  name                   function                   data
 *   0      "$0"                   -                          -
 *   1      "my_string_funcs"      -                          the form's string behaviour
 *   2      "my_gmenu_funcs"       -                          the form's menu behaviour
 *   3, 4   "$9", "$10"            -                          -
 *   5      "sedwin_Class"         sedwin_Class               -
 *   6      "$5"                   -                          -
 *   7      "bd_prompt"            bd_prompt                  -
 *   8      "$6"                   -                          -
 *   9      "sedmou_GreedyClick"   sedmou_GreedyClick         -
 *   10-12  "$1", "$4", "$2"       -                          -
 *   13     "newdoc_special" /     the form's key handler     -
 *          "newloc_special"
 *   14     "$8"                   -                          -
 *   15     end entry
 *
 *   behaviour   slot 1               slot 2            slot 3             slot 6
 *   string      string_field_enter   -                 string_field_key   0xFFF1
 *   menu        menu_field_enter     menu_field_exit   menu_field_key     0
 *
 * The entries and slots that hold the screen library's handlers are completed during the
 * library's static initialisation (the doctor form's two behaviours and registry first, then the
 * location form's), before any export can run; after that none of them changes. */
#ifndef FORMS_FORM_RUNNER_H
#define FORMS_FORM_RUNNER_H

#include <stdint.h>

#include "host/host_context.h"
#include "host/screen_library.h"

enum { FORM_REGISTRY_ENTRIES = 16 };

extern const HandlerEntry (&doctor_registry)[FORM_REGISTRY_ENTRIES];
extern const HandlerEntry (&location_registry)[FORM_REGISTRY_ENTRIES];
extern const FieldBehaviour &doctor_string_behaviour;
extern const FieldBehaviour &doctor_menu_behaviour;
extern const FieldBehaviour &location_string_behaviour;
extern const FieldBehaviour &location_menu_behaviour;

/* Loads the screen `screen_name` from the screen file of the user's language (the fallback
 * language's when that does not open), clears its data fields 0 to clear_count - 1, runs it as
 * the context's active screen and closes screen and file.
 *   file_pattern  printf format of the file's path: a %s for the language directory, then a
 *                 %0.2d for the language number
 *   registry      handed to scr_file_open
 * Returns 1 when the screen ended with a non-zero result (the form stored a record); 0 when it
 * ended with 0 (cancel, Escape) or was never shown: no file for either language (one report
 * ERR_SCREEN_FILE) or no such screen in the opened file (one report ERR_SCREEN_LOAD). A null
 * context, or one without settings, gives 0 at once, with nothing shown or reported. */
uint8_t run_new_record_form(const char *file_pattern, const char *screen_name,
                            const HandlerEntry *registry, int32_t clear_count,
                            HostContext *context);

#endif
