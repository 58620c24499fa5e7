/* The form runner and the completion of the forms' handler registries (form_runner.h).
 *
 * run_new_record_form moves through these states; every exit below leaves the context's
 * active_screen as it found it and nothing open:
 *   OPEN     the path of the user's language is built and the file opened; when that gives no
 *            file, the fallback language's path is built and tried once -> LOAD, or, with no
 *            file again, one ERR_SCREEN_FILE report with that path -> result 0
 *   LOAD     the named screen is loaded from the file -> SHOW, or one ERR_SCREEN_LOAD report
 *            with the file's path, the file closed -> result 0
 *   SHOW     coloured, data fields emptied, painted
 *   RUN      the screen is the active screen while screen_run drives it with the form's key
 *            handler; then the screen is closed, active_screen restored and the file closed ->
 *            result 1 when the run ended non-zero, else 0
 *
 * A path that cannot be built is a file that does not open: the language directory is null, or
 * the path would not fit its 99 characters. scr_file_open is then not called, since a cut path
 * could name another file; a report made for it shows the path as far as it fits (the pattern
 * with an empty directory when the directory was null). */
#include "forms/form_runner.h"

#include <stdio.h>

#include "forms/failure_report.h"
#include "host/host_library.h"

namespace {

const uint32_t STRING_SLOT_6 = 0xFFF1;
const uint32_t MENU_SLOT_6 = 0;

enum { ENTRY_WINDOW_CLASS = 5, ENTRY_PROMPT_BORDER = 7, ENTRY_MOUSE_HANDLER = 9 };

/* The path of the screen file tried last: 99 characters and a terminator. */
char form_path[100];

/* Builds the path of a language's screen file into form_path. Returns true when it names a file
 * to open; false when the language directory is null or the path does not fit. */
bool build_path(const char *file_pattern, int32_t language)
{
    const char *dir = host_language_dir(language);
    int length = snprintf(form_path, sizeof form_path, file_pattern, dir ? dir : "", (int)language);
    if (length < 0) {
        form_path[0] = '\0';
        return false;
    }
    return dir != nullptr && (size_t)length < sizeof form_path;
}

ScreenFile *open_language_file(const char *file_pattern, const HandlerEntry *registry,
                               int32_t language)
{
    return build_path(file_pattern, language) ? scr_file_open(form_path, registry) : nullptr;
}

} // namespace

void form_registry_complete(FormRegistry &registry)
{
    registry.string_behaviour.slot_1 = string_field_enter;
    registry.string_behaviour.slot_3 = string_field_key;
    registry.string_behaviour.slot_6 = STRING_SLOT_6;
    registry.menu_behaviour.slot_1 = menu_field_enter;
    registry.menu_behaviour.slot_2 = menu_field_exit;
    registry.menu_behaviour.slot_3 = menu_field_key;
    registry.menu_behaviour.slot_6 = MENU_SLOT_6;
    registry.entries[ENTRY_WINDOW_CLASS].function = sedwin_Class;
    registry.entries[ENTRY_PROMPT_BORDER].function = bd_prompt;
    registry.entries[ENTRY_MOUSE_HANDLER].function = sedmou_GreedyClick;
}

uint8_t run_new_record_form(const char *file_pattern, const char *screen_name,
                            const HandlerEntry *registry, int32_t clear_count, HostContext *context)
{
    /* Without a context or its settings there is nothing to run the form with; the lookups
     * treat a call without them the same way. */
    if (!context || !host_context_settings(context))
        return 0;
    form_context = context;
    const DisplaySettings *settings = host_context_settings(context);
    const char *source_id = host_context_report_source_id(context);

    ScreenFile *file =
        open_language_file(file_pattern, registry, host_context_user_language(context));
    if (!file)
        file = open_language_file(file_pattern, registry, (int32_t)settings->fallback_language);
    if (!file) {
        report_failure(source_id, ERR_SCREEN_FILE, form_path);
        return 0;
    }

    Screen *screen = scr_file_load(file, screen_name, 0);
    if (!screen) {
        report_failure(source_id, ERR_SCREEN_LOAD, form_path);
        scr_file_close(file);
        return 0;
    }

    screen_set_colours(screen, settings->colour_c, settings->colour_a, settings->colour_d);
    screen_set_border_colour(screen, settings->colour_border);
    screen_set_style(screen, 1);
    for (int32_t field = 0; field < clear_count; ++field)
        screen_set_field_text(screen, "", field);
    screen_paint(screen);

    Screen *previous = host_context_active_screen(context);
    host_context_set_active_screen(context, screen);
    int32_t result = screen_run(screen);
    screen_close(screen);
    host_context_set_active_screen(context, previous);
    scr_file_close(file);
    return result != 0 ? 1 : 0;
}
