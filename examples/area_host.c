/* A host of the lookups library in C, as small as one can be: it opens the record store, sets the
 * host services (the station, where the screen files are), fills the host's context record and
 * calls lookup_areas, then prints the area that was chosen. It is built against the installed
 * library, with pkg-config or CMake (CMakeLists.txt beside it):
 *
 *   cc area_host.c $(pkg-config --cflags --libs lookups) -o area_host
 *
 * Usage: area_host STORE SCREENS [--headless]
 *   STORE       a store that holds areas (dirtool STORE generate areas 20 makes one)
 *   SCREENS     the folder of the screen files, which the forms read (a lookup reads none):
 *               `pkg-config --variable=screensdir lookups`, or lookups_SCREENS_DIR in CMake
 *   --headless  the lookup runs on the screen library's headless screen, where the keys Down and
 *               Enter choose the second area; without it, on this terminal, for a person
 * Exit status: 0 an area was chosen, 1 none was, 2 the store or the terminal could not be used. */
#include <stdio.h>
#include <string.h>

#include "host/keys.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/screen/terminal.h"
#include "platform/store/store.h"

/* The host's message texts: the forms ask for some; a lookup asks for none. */
static void HOST_CALL message_text(int32_t index, char *buffer, int32_t capacity)
{
    snprintf(buffer, (size_t)capacity, "Message %d", (int)index + 1);
}

int main(int argc, char **argv)
{
    const int headless = argc == 4 && strcmp(argv[3], "--headless") == 0;
    if (argc != 3 && !headless) {
        fprintf(stderr, "usage: area_host STORE SCREENS [--headless]\n");
        return 2;
    }
    if (store_open(argv[1]) != 0) {
        fprintf(stderr, "area_host: %s\n", store_last_error());
        return 2;
    }
    hostkit_set_station_number(7);
    char screens[4096];
    snprintf(screens, sizeof screens, "%s/", argv[2]); /* a language's folder ends in a '/' */
    hostkit_set_language_root(screens);

    /* The context record and what it points to, laid out as host/host_context.h draws them. */
    DisplaySettings settings;
    memset(&settings, 0, sizeof settings);
    settings.colour_a = 0x30;      /* list rows */
    settings.colour_border = 0x1E; /* borders and titles */
    settings.colour_c = 0x17;
    settings.colour_d = 0x70; /* the cursor row */
    settings.fallback_language = 1;
    unsigned char report_source[HOST_REPORT_SOURCE_SIZE] = {0};
    memcpy(report_source + HOST_REPORT_SOURCE_ID, "EXAMPLE ", 8);
    unsigned char user[HOST_USER_SIZE] = {0};
    int32_t language = 1; /* English */
    memcpy(user + HOST_USER_LANGUAGE, &language, sizeof language);
    DisplaySettings *settings_at = &settings;
    unsigned char *report_source_at = report_source, *user_at = user;
    MessageTextFn text_at = message_text;
    HostContext context;
    memset(&context, 0, sizeof context); /* the active screen: none */
    memcpy(context.bytes + HOST_CONTEXT_SETTINGS, &settings_at, sizeof settings_at);
    memcpy(context.bytes + HOST_CONTEXT_REPORT_SOURCE, &report_source_at, sizeof report_source_at);
    memcpy(context.bytes + HOST_CONTEXT_USER, &user_at, sizeof user_at);
    memcpy(context.bytes + HOST_CONTEXT_MESSAGE_TEXT, &text_at, sizeof text_at);

    if (headless) {
        headless_push_key(KEY_DOWN);
        headless_push_key(KEY_ENTER);
    } else if (screen_use_terminal() != TERMINAL_OK) {
        return 2; /* it said why */
    }
    unsigned char area[84]; /* an AreaRecord: its name, the key, at bytes 4-23 */
    uint8_t chosen = lookup_areas(&context, 1, 0, area); /* 1: open on the first page */
    screen_end_terminal();
    store_close();
    if (!chosen) {
        printf("No area chosen\n");
        return 1;
    }
    printf("Area chosen: %.20s\n", (const char *)area + 4);
    return 0;
}
