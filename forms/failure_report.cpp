/* Failure reports to the host and numbered messages on a form's prompt line (failure_report.h).
 *
 * The message block that carries a report, as it is built for every post (offsets of the build,
 * from host/host_message.h; on the 32-bit host 452 bytes, report pointer at 16-19):
 *
 *   offset                      size  content
 *   HOST_MESSAGE_SENDER_ID 4       8  first 8 characters of host_sender_id(), zero when null
 *   12                             2  0
 *   HOST_MESSAGE_REPORT 16       ptr  address of error_report
 *   HOST_MESSAGE_REPORT_LENGTH     2  148
 *   HOST_MESSAGE_MARK              2  0xFFFF
 *   everything else                   zero */
#include "forms/failure_report.h"

#include <string.h>

#include "host/host_library.h"
#include "lookup/records.h"

ErrorReport error_report;
HostContext *form_context;

namespace {

const int SOURCE_ID_WIDTH = (int)sizeof error_report.source_id;
const int TEXT_WIDTH = (int)sizeof error_report.text;
const int MESSAGE_CAPACITY = 41; /* what the host may write, terminator not counted */
const int32_t TONE_DURATION = 10;

void put_u16(unsigned char *at, uint16_t value)
{
    at[0] = (unsigned char)(value & 0xFF);
    at[1] = (unsigned char)(value >> 8);
}

} // namespace

uint32_t store_failure_code(int32_t status)
{
    return ((uint32_t)status + ERR_STORE_BASE) | ERR_FAILURE_BIT;
}

void report_failure(const char *source_id, uint32_t failure_code, const char *text)
{
    memcpy(error_report.source_id, source_id, sizeof error_report.source_id);
    field_normalise(error_report.source_id, SOURCE_ID_WIDTH);
    error_report.failure_code = failure_code;
    memset(error_report.blanks_16, ' ', sizeof error_report.blanks_16);
    memset(error_report.text, ' ', sizeof error_report.text);
    if (text) {
        /* The end of a long text matters most (a path ends in the file's name): keep its tail.
         * The blanks after the copied characters end the content as the terminator would. */
        size_t length = strlen(text);
        size_t keep = length > sizeof error_report.text ? sizeof error_report.text : length;
        memcpy(error_report.text, text + (length - keep), keep);
        field_normalise(error_report.text, TEXT_WIDTH);
    }
    error_report.kind = ERROR_REPORT_KIND;
    post_report();
}

void post_report(void)
{
    unsigned char message[HOST_MESSAGE_SIZE];
    memset(message, 0, sizeof message);
    const char *sender_id = host_sender_id();
    if (sender_id)
        memcpy(message + HOST_MESSAGE_SENDER_ID, sender_id, 8);
    const ErrorReport *report = &error_report;
    memcpy(message + HOST_MESSAGE_REPORT, &report, sizeof report);
    put_u16(message + HOST_MESSAGE_REPORT_LENGTH, ERROR_REPORT_SIZE);
    put_u16(message + 12, 0);
    put_u16(message + HOST_MESSAGE_MARK, 0xFFFF);
    host_post_message(message);
}

void show_message(int32_t number, Screen *screen)
{
    /* The host writes at most 41 characters and a terminator; the buffer starts empty so that
     * a host that writes nothing leaves an empty text rather than stack garbage. */
    char text[44] = "";
    if (number != 0)
        host_context_message_text(form_context)(number - 1, text, MESSAGE_CAPACITY);
    text[sizeof text - 1] = '\0';
    screen_set_prompt(screen, text);
    const DisplaySettings *settings = host_context_settings(form_context);
    if (settings->error_sound != 0)
        sound_tone((int32_t)settings->error_tone, TONE_DURATION);
}
