/* Fixed-width text as the store reads it: a field of `width` bytes whose content ends at the
 * first NUL inside the width or at the width, whichever comes first; the rest counts as blanks.
 * None of these reads at or beyond position width. */
#ifndef PLATFORM_STORE_FIXED_TEXT_H
#define PLATFORM_STORE_FIXED_TEXT_H

#include <stddef.h>

/* The key form: out receives exactly width bytes, the content followed by blanks. */
inline void fixed_text_key(const void *text, size_t width, unsigned char *out)
{
    const unsigned char *in = static_cast<const unsigned char *>(text);
    size_t i = 0;
    for (; i < width && in[i] != 0; ++i)
        out[i] = in[i];
    for (; i < width; ++i)
        out[i] = ' ';
}

/* The sort form: the key form with the ASCII letters a-z upper-cased, so that the name order
 * does not separate "de Vries" from "De Vries". */
inline void fixed_text_sort(const void *text, size_t width, unsigned char *out)
{
    fixed_text_key(text, width, out);
    for (size_t i = 0; i < width; ++i)
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = static_cast<unsigned char>(out[i] - 'a' + 'A');
}

/* True when the field has no content: only blanks, or a NUL before anything else. */
inline bool fixed_text_blank(const void *text, size_t width)
{
    const unsigned char *in = static_cast<const unsigned char *>(text);
    for (size_t i = 0; i < width && in[i] != 0; ++i)
        if (in[i] != ' ')
            return false;
    return true;
}

#endif
