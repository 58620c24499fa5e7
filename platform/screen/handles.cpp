/* Which handles are live, and the creation numbers that name them in the call log. A handle is
 * live from its creation until it is closed (screens, files) or handed to screen_from_menu
 * (menus); every operation checks its handle here first, so a stale or foreign handle does
 * nothing instead of touching freed memory. */
#include <set>

#include "platform/screen/internal.h"

namespace cscape {
namespace {

std::set<const Screen *> live_screens;
std::set<const Menu *> live_menus;
std::set<const ScreenFile *> live_files;
int32_t next_screen = 1, next_menu = 1, next_file = 1;

} /* namespace */

int32_t handle_next_number(char kind)
{
    switch (kind) {
    case 'S': return next_screen++;
    case 'M': return next_menu++;
    default: return next_file++;
    }
}

void handle_reset_numbers(void) { next_screen = next_menu = next_file = 1; }

void handle_add(Screen *screen) { live_screens.insert(screen); }
void handle_add(Menu *menu) { live_menus.insert(menu); }
void handle_add(ScreenFile *file) { live_files.insert(file); }
void handle_remove(Screen *screen) { live_screens.erase(screen); }
void handle_remove(Menu *menu) { live_menus.erase(menu); }
void handle_remove(ScreenFile *file) { live_files.erase(file); }
bool handle_live(const Screen *screen)
{
    return screen != nullptr && live_screens.count(screen) != 0;
}
bool handle_live(const Menu *menu) { return menu != nullptr && live_menus.count(menu) != 0; }
bool handle_live(const ScreenFile *file) { return file != nullptr && live_files.count(file) != 0; }
int32_t handle_count_screens(void) { return static_cast<int32_t>(live_screens.size()); }
int32_t handle_count_files(void) { return static_cast<int32_t>(live_files.size()); }

} /* namespace cscape */
