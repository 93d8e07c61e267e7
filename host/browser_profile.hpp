#pragma once
// The browser profile before a launch: a browser still running on it (one
// left by a host that was killed, or started by hand) would take the new
// launch's place and exit it at once, and it is not ours to supervise. It
// is ended, never adopted, so that the browser of this run is always our
// own child: the one whose exit we watch and that ends with us.
#include <chrono>

#include "../common/platform/path.hpp"
#include "../common/result.hpp"

namespace host {

inline constexpr const char* kProfileInUse =
    "An earlier Kinovent window is still open and could not be closed. Close it (or end Chrome in Task Manager), "
    "then start Kinovent again.";

struct ProfileTiming {
    // How long the browser has to close after DevTools asked it to, and to
    // go after a forced end.
    std::chrono::milliseconds close{10000};
    std::chrono::milliseconds end{5000};
};

// Ends a browser that still holds the profile: first through DevTools
// (Browser.close, so that it writes out its data), then by force where the
// lock names its process. Fails when the profile stays held.
Status freeProfile(const platform::Path& profileDir, ProfileTiming timing = {});

}  // namespace host
