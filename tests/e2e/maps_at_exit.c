/* Loaded into a program with LD_PRELOAD: when the program ends normally, the objects it has
 * mapped (/proc/self/maps) are copied to the file that MAPS_AT_EXIT names, so that a test sees
 * what a whole run loaded, including what it loaded only on the way (a module opened with
 * dlopen, which stays). Written in C so that it brings no library of its own into the process. */
#include <stdio.h>
#include <stdlib.h>

static void copy_maps(void)
{
    const char *path = getenv("MAPS_AT_EXIT");
    FILE *in = fopen("/proc/self/maps", "r");
    FILE *out = path ? fopen(path, "w") : NULL;
    char buffer[4096];
    size_t n;
    while (in && out && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
        fwrite(buffer, 1, n, out);
    if (in)
        fclose(in);
    if (out)
        fclose(out);
}

/* Registered before the program's own handlers: it runs after them, as the last one. */
__attribute__((constructor)) static void register_copy(void) { atexit(copy_maps); }
