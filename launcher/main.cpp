#include "../common/platform/system.hpp"
#include "extract.hpp"
#include "startup.hpp"

// No arguments, no console: any failure is shown once, and the exit code
// says whether the studio started and ended well.
int main() {
    return launcher::run(launcher::embeddedCore(), platform::showError) ? 0 : 1;
}
