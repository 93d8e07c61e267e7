/*
 * Frees a profile in rising steps, each taken only if the one before did not release it. Success
 * is judged by the profile's lock alone, not by what DevTools or the forced end reports.
 */
#include "browser_profile.hpp"

#include <nlohmann/json.hpp>
#include <thread>

#include "../common/platform/process.hpp"
#include "devtools_target.hpp"
#include "devtools_ws.hpp"

namespace host {

namespace {

// Asks the browser on the profile to close; says whether DevTools answered.
bool askToClose(const platform::Path& profileDir) {
    auto endpoint = devtools::debugInfo(profileDir);
    if (!endpoint.ok()) return false;
    devtools::WsTiming timing;
    timing.deadline = std::chrono::seconds(3);
    auto ws = devtools::Ws::dial(endpoint->address, endpoint->browserPath, timing);
    if (!ws.ok()) return false;
    // The browser may close the connection before it replies.
    (void)(*ws)->call("Browser.close", nlohmann::ordered_json::object());
    // True means only that the connection was made; whether the browser really closed is for
    // releasedWithin to find out.
    return true;
}

bool releasedWithin(const platform::Path& profileDir, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Checked before the clock, so even a zero limit gets one look at the lock.
        if (!platform::browserHoldingProfile(profileDir).held) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

Status freeProfile(const platform::Path& profileDir, ProfileTiming timing) {
    if (!platform::browserHoldingProfile(profileDir).held) return {};
    // When DevTools does not answer, the wait for a voluntary close is skipped.
    if (askToClose(profileDir) && releasedWithin(profileDir, timing.close)) return {};
    if (platform::endBrowserHoldingProfile(profileDir) && releasedWithin(profileDir, timing.end)) return {};
    return Error{kProfileInUse};
}

}  // namespace host
