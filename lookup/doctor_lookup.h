/* The doctor lookup's display name: the five name parts of a DoctorNameBlock composed into a
 * fixed number of columns, as each row of lookup_doctors shows it after the code. */
#ifndef LOOKUP_DOCTOR_LOOKUP_H
#define LOOKUP_DOCTOR_LOOKUP_H

#include <stdint.h>

/* Writes exactly `width` columns of destination, no terminator: name_part_1 with a comma directly
 * after it, then name_part_4, name_part_2, name_part_3 and name_part_5, each without its trailing
 * blanks and followed by one blank; blank parts add nothing; everything is cut at the right
 * edge. name_block is the 120 bytes of a DoctorNameBlock. */
void compose_doctor_name(const char *name_block, char *destination, int32_t width);

/* Appends source (its content up to its last non-blank before any NUL, within source_width) at
 * `position` of destination, then, with `comma`, a ',' when two columns are left for it and the
 * blank after it, then a blank when a column is left. Nothing is written at or past
 * destination_width, but the position advances by the comma and the blank all the same. A blank
 * source writes nothing. Returns the new position, which may exceed destination_width. */
int32_t append_trimmed(const char *source, int32_t source_width, char *destination,
                       int32_t destination_width, int32_t position, bool comma);

#endif
