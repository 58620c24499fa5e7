/* Hexadecimal digits as the store's texts write them: the memory backend's file, the CSV's
 * byte fields and the percent escapes of a connection string all read them with this. */
#ifndef PLATFORM_STORE_HEX_H
#define PLATFORM_STORE_HEX_H

/* The value of one hexadecimal digit of either case; -1 for any other character. */
inline int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

#endif
