#include "supervise.hpp"

#include <condition_variable>
#include <mutex>

namespace host {

// Until the browser is launched from here, the host serves until it is
// stopped from outside.
Status launchAndSupervise(const Startup&) {
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait(lock, [] { return false; });
    return std::nullopt;
}

}  // namespace host
