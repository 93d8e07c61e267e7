#pragma once
// The studio host's place on the desktop: its identity in the shell, DPI
// awareness, and its icon on the browser's windows. On Linux there is
// nothing to do for any of these.
#include <chrono>
#include <string>

namespace platform {

// The process's explicit application user model id (taskbar grouping and
// pinning). Failures are ignored.
void setAppUserModelId(const std::string& id);

// Declares the process aware of the system DPI. Failures are ignored.
void declareDpiAware();

// Puts this program's own first icon (large and small) on every visible
// top-level window of the process `pid`: up to `attempts` tries, each after
// waiting `interval`, ending after the first try that served a window.
// Returns whether a window was served.
bool applyIcon(unsigned long pid, int attempts = 12, std::chrono::milliseconds interval = std::chrono::seconds(1));

}  // namespace platform
