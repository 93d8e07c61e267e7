#pragma once
// Window actions of the studio page: report the studio window's state,
// enter fullscreen, leave it. Carried out through DevTools once the desktop
// integration has started; answered with a fixed reply before that.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "../common/http/server.hpp"
#include "../common/platform/path.hpp"
#include "../common/result.hpp"
#include "devtools_ws.hpp"

namespace host {

inline constexpr const char* kStillStarting = "Desktop window is still starting";
inline constexpr const char* kNotChanged = "Window did not change to requested state";
inline constexpr const char* kInvalidAction = "Invalid action";
// Request bodies are decoded from this many bytes at most.
inline constexpr std::size_t kWindowBodyLimit = 1024;

struct WindowTiming {
    devtools::WsTiming ws;
    std::chrono::milliseconds pollInterval{100};
    int polls = 12;
};

// The window state after an action (empty when it was not read) and the
// action's failure, if any.
struct WindowOutcome {
    std::string state;
    Status error;
};

class WindowControl {
public:
    explicit WindowControl(platform::Path profileDir, WindowTiming timing = {});

    // From now on actions go to the browser window; never undone.
    void useBrowserWindow();
    // "status", "enter" or "exit", answered according to the mode.
    WindowOutcome windowAction(std::string_view action);
    // The action carried out through DevTools, one at a time: a request that
    // arrives during another waits for it.
    WindowOutcome browserWindowAction(std::string_view action);

private:
    const platform::Path profileDir_;
    const WindowTiming timing_;
    std::atomic<bool> browserWindow_{false};
    std::mutex actionLock_;
};

// The action named by a request body, or nothing when the body is not a
// JSON object with a string `action` (member names compared without regard
// to case) ending within the first kWindowBodyLimit bytes.
std::optional<std::string> requestedAction(std::string_view body);

// {"action":..,"error":..,"ok":..,"state":..} and a line feed; `error` only
// on failure.
std::string windowReply(std::string_view action, const WindowOutcome& outcome);

// The /native/window handler, run once the request has passed the gate.
http::Handler windowEndpoint(std::shared_ptr<WindowControl> control);

}  // namespace host
