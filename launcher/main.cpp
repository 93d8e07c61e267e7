#include "../common/platform/system.hpp"
#include "extract.hpp"
#include "startup.hpp"

// No arguments, no console: any failure is shown once, and the exit code is
// 0 in every case.
int main() {
    launcher::run(launcher::embeddedCore(), platform::showError);
    return 0;
}
