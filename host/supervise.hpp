#pragma once
// The second half of the run: the browser's launch and supervision. The host
// ends when the browser ends, when the studio window cannot be found in
// time, or when the window is gone.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"

namespace host {

inline constexpr const char* kCouldNotConnect =
    "Studio window could not connect to Chrome. Close any existing Lumaret window and try again.";
inline constexpr const char* kCouldNotStart = "Chrome could not start: ";
// Consecutive failed checks that end the run, after and before the studio
// window was first seen.
inline constexpr int kMissesWhenFound = 8;
inline constexpr int kMissesWhenLaunching = 35;
inline constexpr std::chrono::milliseconds kCheckInterval{1000};

// The browser's command line after the program path.
std::vector<std::string> browserArguments(const platform::Path& profileDir);

// Room for the browser's one exit result; posting never blocks.
class ExitNotice {
public:
    void post(Status exitResult);
    // The exit result once posted, or nothing when `until` passes first.
    std::optional<Status> waitUntil(std::chrono::steady_clock::time_point until);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::optional<Status> value_;
};

struct Supervised {
    std::function<Status()> check;       // one look for the studio window
    std::function<void()> terminate;     // forced end of the browser
    std::shared_ptr<ExitNotice> exited;  // the browser's exit result
};

// The supervision loop: a check on every tick of `interval` (a slow check
// leaves at most one tick pending), until the exit notice or the misses end
// the run.
Status supervise(const Supervised& browser, std::chrono::steady_clock::duration interval = kCheckInterval);

// Starts the browser and supervises it; returns when the run is over. The
// caller then closes the server.
Status launchAndSupervise(const Startup& startup);

}  // namespace host
