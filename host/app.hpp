#pragma once
// The studio host's whole run: start-up, serving, then the browser's
// launch and supervision.
#include <memory>
#include <string>

#include "../common/platform/path.hpp"
#include "../common/result.hpp"
#include "page_server.hpp"

namespace host {

class WindowControl;

inline constexpr const char* kAppDataMissing = "Windows Local AppData folder not available";
inline constexpr const char* kAlreadyRunning =
    "Lumaret is already running, or its local port is occupied. Close the existing Studio window and try again.";
inline constexpr const char* kTokenPlaceholder = "__LUMARET_TOKEN__";

// Values fixed at start-up and read-only afterwards.
struct Startup {
    platform::Path dataDir;
    platform::Path profileDir;
    platform::Path browser;
    std::string token;
    // Window actions of the page: shared by the endpoint and the desktop
    // integration that switches them over to the browser window.
    std::shared_ptr<WindowControl> windows;
};

Result<platform::Path> dataDir();

// Every occurrence of the placeholder replaced by the token; nothing else
// changes.
std::string pageTextWithToken(std::string_view slot, const std::string& token);

// Runs the studio host; an error is for the user to see.
Status run();

}  // namespace host
