/* Which backend shows the display: the headless grid until another is selected. */
#include "platform/screen/backend.h"

#include "platform/screen/internal.h"

namespace cscape {
namespace {

const ScreenBackend *current = &headless_backend;

} /* namespace */

const ScreenBackend *backend_current(void) { return current; }

void backend_select(const ScreenBackend *backend)
{
    if (backend == nullptr)
        backend = &headless_backend;
    if (backend != current) {
        const ScreenBackend *previous = current;
        current = backend;
        previous->shutdown();
    }
    display_push_all();
}

} /* namespace cscape */
