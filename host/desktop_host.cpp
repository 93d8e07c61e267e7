#include "desktop_host.hpp"

#include <thread>

#include "../common/platform/desktop.hpp"

namespace host {

void startDesktopHost(unsigned long pid, std::shared_ptr<WindowControl> windows) {
    // Neither task is stopped at program end: the icon applier gives up by
    // itself after its last attempt.
    std::thread([pid, windows = std::move(windows)] {
        platform::setAppUserModelId(kAppUserModelId);
        platform::declareDpiAware();
        windows->useBrowserWindow();
        std::thread([pid] { platform::applyIcon(pid); }).detach();
    }).detach();
}

}  // namespace host
