#include "desktop.hpp"

namespace platform {

// Linux desktops take the browser's own identity, scaling and icon.
void setAppUserModelId(const std::string&) {}

void declareDpiAware() {}

bool applyIcon(unsigned long, int, std::chrono::milliseconds) {
    return false;
}

}  // namespace platform
