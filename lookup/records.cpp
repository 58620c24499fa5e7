/* Fixed-width field rules and the record helpers (layouts in records.h). None of these
 * allocates, fails, or touches a byte at or beyond the width it is given. */
#include "lookup/records.h"

#include <string.h>

enum { BLANK = ' ', KEEP_ALNUM_WIDTH = 10 };

uint16_t record_flags(const unsigned char *flags) { return (uint16_t)(flags[0] | (flags[1] << 8)); }

void record_set_flags(unsigned char *flags, uint16_t value)
{
    flags[0] = (unsigned char)(value & 0xFF);
    flags[1] = (unsigned char)(value >> 8);
}

void record_doctor_entry(const DoctorRecord *record, DoctorEntry *entry)
{
    memcpy(entry->code, record->code, sizeof entry->code);
    memcpy(entry->flags, record->flags, sizeof entry->flags);
    memcpy(&entry->name_block, &record->name_block, sizeof entry->name_block);
}

int32_t field_trimmed_length(const char *text, int32_t width)
{
    int32_t length = 0;
    for (int32_t i = 0; i < width && text[i] != '\0'; ++i)
        if (text[i] != BLANK)
            length = i + 1;
    return length;
}

uint8_t field_all_equal(const char *text, char character, int32_t width)
{
    for (int32_t i = 0; i < width; ++i)
        if (text[i] != character)
            return 0;
    return 1;
}

void field_normalise(char *buffer, int32_t width)
{
    int32_t from = 0;
    while (from < width && buffer[from] == BLANK)
        ++from;
    /* Low to high: the source never lies below the destination, so the move is safe in place. */
    int32_t to = 0;
    while (from < width && buffer[from] != '\0')
        buffer[to++] = buffer[from++];
    while (to < width)
        buffer[to++] = BLANK;
}

static bool is_ascii_alnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void field_keep_alnum(const char *source, char *destination)
{
    memset(destination, BLANK, KEEP_ALNUM_WIDTH);
    int32_t to = 0;
    for (int32_t from = 0; from < KEEP_ALNUM_WIDTH && source[from] != '\0'; ++from)
        if (is_ascii_alnum((unsigned char)source[from]))
            destination[to++] = source[from];
}
