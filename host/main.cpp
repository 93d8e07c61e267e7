#include "../common/platform/system.hpp"
#include "../common/studio.hpp"
#include "app.hpp"

// No arguments, no console: any failure is shown once, and the exit code
// tells whoever started the host that it has been.
int main() {
    if (auto ran = host::run(); ran.failed()) {
        platform::showError(ran.error().text);
        return studio::kExitAfterShownFailure;
    }
    return 0;
}
