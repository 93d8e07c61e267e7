#include "../common/platform/system.hpp"
#include "app.hpp"

// No arguments, no console: any failure is shown once, and the exit code is
// 0 in every case.
int main() {
    if (auto failure = host::run()) platform::showError(failure->text);
    return 0;
}
