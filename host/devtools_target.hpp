#pragma once
// Finding the browser's DevTools endpoint and the page target that shows
// the studio. Keeps no state between calls: the supervision loop and window
// actions call it at the same time.
#include <chrono>
#include <string>
#include <string_view>

#include "../common/platform/path.hpp"
#include "../common/result.hpp"
#include "devtools_http.hpp"

namespace host::devtools {

// The file the browser writes into its user data folder once DevTools
// listens: line 1 the port, line 2 the browser-level WebSocket path.
inline constexpr const char* kPortFileName = "DevToolsActivePort";
inline constexpr const char* kBrowserStarting = "Browser starting";
inline constexpr const char* kWindowNotReady = "Studio window not ready";

struct Endpoint {
    std::string address;      // "127.0.0.1:<port>"
    std::string browserPath;  // "/devtools/browser/<id>"
};

struct StudioTarget {
    Endpoint endpoint;
    std::string id;
};

// The endpoint from the port file in the profile folder.
Result<Endpoint> debugInfo(const platform::Path& profileDir);

// Whether a target address is the studio page: the server root, or the root
// followed by a fragment.
bool isStudioUrl(std::string_view url);

// The first "page" target showing the studio, with the endpoint it was found
// through. `listLimit` bounds the list request (see jsonGet).
Result<StudioTarget> findTarget(const platform::Path& profileDir,
                                std::chrono::milliseconds listLimit = kRequestLimit);

}  // namespace host::devtools
