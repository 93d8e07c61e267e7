#pragma once

#include "../common/platform/path.hpp"
#include "../common/result.hpp"

namespace host {

inline constexpr const char* kBrowserMissing =
    "Google Chrome is required for the existing camera and speech recognition engine. Install Chrome and reopen "
    "Lumaret Training Studio.";

// The first browser candidate that exists (any kind of entry).
Result<platform::Path> browserPath();

}  // namespace host
