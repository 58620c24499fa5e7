/* The form runner and the handler registries that the forms hand it.
 *
 * A form's screen lives in a screen file of the user's language; the screen file names field
 * behaviours and handlers, and the screen library resolves those names through the registry that
 * run_new_record_form hands to scr_file_open. Each form defines its own registry beside its key
 * handler (new_doctor_form.cpp, new_location_form.cpp), from FORM_REGISTRY below: 16 entries,
 * the last the all-zero end entry, with its own two field-behaviour records:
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
 * Names, the form's key handler and the addresses of its behaviour records are fixed in the
 * image. The screen library's addresses are known once the library is bound, so the entries and
 * slots that hold them are completed during the library's static initialisation, before any
 * export can run: the doctor form's two behaviours and registry first, then the location form's
 * (FORM_REGISTRY_COMPLETION); after that none of them changes. */
#ifndef FORMS_FORM_RUNNER_H
#define FORMS_FORM_RUNNER_H

#include <stdint.h>

#include "host/host_context.h"
#include "host/screen_library.h"

enum { FORM_REGISTRY_ENTRIES = 16 };

/* A form's registry and the two field-behaviour records that its entries 1 and 2 name. */
struct FormRegistry {
    HandlerEntry entries[FORM_REGISTRY_ENTRIES]; /* the table handed to scr_file_open */
    FieldBehaviour string_behaviour;             /* "my_string_funcs": the text fields */
    FieldBehaviour menu_behaviour;               /* "my_gmenu_funcs": the menu fields */
};

/* The fixed part of the FormRegistry named `registry`, whose entry 13 names the form's key
 * handler; the screen library's handlers are left null for form_registry_complete. */
#define FORM_REGISTRY(registry, key_name, key_handler)                                             \
    {                                                                                              \
        {                                                                                          \
            {"$0", nullptr, nullptr},                                                              \
            {"my_string_funcs", nullptr, &(registry).string_behaviour},                            \
            {"my_gmenu_funcs", nullptr, &(registry).menu_behaviour},                               \
            {"$9", nullptr, nullptr},                                                              \
            {"$10", nullptr, nullptr},                                                             \
            {"sedwin_Class", nullptr, nullptr},                                                    \
            {"$5", nullptr, nullptr},                                                              \
            {"bd_prompt", nullptr, nullptr},                                                       \
            {"$6", nullptr, nullptr},                                                              \
            {"sedmou_GreedyClick", nullptr, nullptr},                                              \
            {"$1", nullptr, nullptr},                                                              \
            {"$4", nullptr, nullptr},                                                              \
            {"$2", nullptr, nullptr},                                                              \
            {key_name, reinterpret_cast<ScreenHandler>(key_handler), nullptr},                     \
            {"$8", nullptr, nullptr},                                                              \
            {nullptr, nullptr, nullptr},                                                           \
        },                                                                                         \
            {nullptr, nullptr, nullptr, nullptr, nullptr, 0}, /* string_behaviour */               \
            {nullptr, nullptr, nullptr, nullptr, nullptr, 0}, /* menu_behaviour */                 \
    }

/* Fills in the screen library's handlers: the string behaviour's slots, then the menu
 * behaviour's, then registry entries 5, 7 and 9. */
void form_registry_complete(FormRegistry &registry);

/* Runs form_registry_complete on a form's registry during static initialisation. The forms'
 * registries are defined in files of their own, whose initialisation order C++ leaves open (ELF
 * runs it in link order, the MinGW runtime the other way round), so each form's completion is
 * ranked: FORM_RANK_DOCTOR before FORM_RANK_LOCATION, both before the library's other static
 * objects, none of which the completion needs. */
struct FormRegistryCompletion {
    explicit FormRegistryCompletion(FormRegistry &registry) { form_registry_complete(registry); }
};
#define FORM_RANK_DOCTOR 1001
#define FORM_RANK_LOCATION 1002
#define FORM_REGISTRY_COMPLETION(rank, registry)                                                   \
    __attribute__((init_priority(rank)))                                                           \
    const FormRegistryCompletion registry##_completion(registry)

/* The forms' registries and their behaviour records, defined by the forms; complete from static
 * initialisation on. */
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
 *   registry      the form's registry (its entries), handed to scr_file_open
 * Returns 1 when the screen ended with a non-zero result (the form stored a record); 0 when it
 * ended with 0 (cancel, Escape) or was never shown: no file for either language (one report
 * ERR_SCREEN_FILE) or no such screen in the opened file (one report ERR_SCREEN_LOAD). A null
 * context, or one without settings, gives 0 at once, with nothing shown or reported. */
uint8_t run_new_record_form(const char *file_pattern, const char *screen_name,
                            const HandlerEntry *registry, int32_t clear_count,
                            HostContext *context);

#endif
