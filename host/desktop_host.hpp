#pragma once
// The desktop integration task, started once the browser runs: gives the
// process its desktop identity, hands window actions over to the browser
// window, then puts the program's icon on the browser's windows.
#include <memory>

#include "window_action.hpp"

namespace host {

inline constexpr const char* kAppUserModelId = "LumaretStudio.Desktop.1";

// Starts the task for the browser process `pid` and returns at once.
void startDesktopHost(unsigned long pid, std::shared_ptr<WindowControl> windows);

}  // namespace host
