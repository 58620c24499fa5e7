/* The demo host's context record, display settings and message texts (see host_records.h). */
#include "demo/host_records.h"

#include <stdio.h>
#include <string.h>

#include "demo/demo_texts.h"

// Seven letters and a blank fill the eight id bytes; the ninth element is the terminator, which
// host_records_init leaves out of its copy.
const char demo_report_source_id[9] = "DEMOSRC ";

namespace {

// Looked up by language and index together, so a language may lack an index; host_message_text
// then falls back to a numbered text.
struct MessageText {
    int32_t language; /* 1 English, 2 German */
    int32_t index;    /* the host's message index: message number - 1 */
    const char *text; /* at most 40 characters, so that a 41-character line shows it whole */
};

const MessageText message_texts[] = {
    {1, 5, "Cannot store the record"},   {1, 7, "Code must not be blank"},
    {1, 8, "Code already exists"},       {2, 5, "Datensatz kann nicht gespeichert werden"},
    {2, 7, "Code darf nicht leer sein"}, {2, 8, "Code existiert bereits"},
};

// Indexed by DemoLanguage, which counts from 0, while MessageText::language counts from 1.
const char *generic_texts[DEMO_LANGUAGES] = {"Message %d", "Meldung %d"};

/* The languages that demo_message_text answers in, set by host_records_init. */
int32_t user_language = 1;
// These two are shared by the whole process: a later host_records_init changes the language of
// demo_message_text for every host.
int32_t fallback = 1;

} // namespace

// Returns either a table text or scratch itself, so scratch must live as long as the result is
// used. With English chosen, index 7 gives "Code must not be blank", while index 6 has no entry
// and gives "Message 7".
const char *host_message_text(int32_t language, int32_t fallback_language, int32_t index,
                              char *scratch, int scratch_size)
{
    DemoLanguage chosen = demo_language_for(language, fallback_language);
    for (const MessageText &message : message_texts)
        if (message.language == (int32_t)chosen + 1 && message.index == index)
            return message.text;
    snprintf(scratch, (size_t)scratch_size, generic_texts[chosen], (int)index + 1);
    return scratch;
}

void HOST_CALL demo_message_text(int32_t index, char *buffer, int32_t capacity)
{
    if (!buffer || capacity < 1)
        return;
    char scratch[32];
    const char *text = host_message_text(user_language, fallback, index, scratch, sizeof scratch);
    // The text goes through "%s" so that it is never read as a format; snprintf cuts and
    // terminates it, so capacity 5 leaves "Code" of "Code already exists".
    snprintf(buffer, (size_t)capacity, "%s", text);
}

void host_records_init(DemoHost *host, int32_t language, int16_t fallback_language)
{
    // Must come first: it zeroes whatever is not set below.
    memset(host, 0, sizeof *host);
    host->settings.error_sound = 1;
    host->settings.error_tone = DEMO_ERROR_TONE;
    host->settings.colour_a = DEMO_COLOUR_A;
    host->settings.colour_border = DEMO_COLOUR_BORDER;
    host->settings.colour_c = DEMO_COLOUR_C;
    host->settings.colour_d = DEMO_COLOUR_D;
    host->settings.fallback_language = fallback_language;
    memcpy(host->report_source + HOST_REPORT_SOURCE_ID, demo_report_source_id, 8);
    memcpy(host->user + HOST_USER_LANGUAGE, &language, sizeof language);

    // The context points into *host itself, so the record must stay at its address while the
    // context is in use; a copy would still point to the original.
    host_context_put<DisplaySettings *>(&host->context, HOST_CONTEXT_SETTINGS, &host->settings);
    host_context_put<unsigned char *>(&host->context, HOST_CONTEXT_REPORT_SOURCE,
                                      host->report_source);
    host_context_put<unsigned char *>(&host->context, HOST_CONTEXT_USER, host->user);
    host_context_put<Screen *>(&host->context, HOST_CONTEXT_ACTIVE_SCREEN, nullptr);
    host_context_put<MessageTextFn>(&host->context, HOST_CONTEXT_MESSAGE_TEXT, demo_message_text);

    user_language = language;
    fallback = fallback_language;
    demo_texts_use(demo_language_for(language, fallback_language));
}
