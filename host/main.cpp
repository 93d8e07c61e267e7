#include "../common/platform/system.hpp"
#include "app.hpp"

// No arguments, no console: any failure is shown once, and the exit code is
// 0 in every case.
int main() {
    if (auto ran = host::run(); ran.failed()) platform::showError(ran.error().text);
    return 0;
}
