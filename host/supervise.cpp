/*
 * Starts the browser on a freed profile and stays with it until the run is over. A detached thread
 * waits for the process and posts its result to a shared ExitNotice; the supervise loop sleeps on
 * that notice between checks, so an exit wakes it at once. The run ends by that exit or by an
 * unbroken series of failed checks.
 */
#include "supervise.hpp"

#include <thread>

#include "../common/platform/files.hpp"
#include "../common/platform/process.hpp"
#include "../common/platform/system.hpp"
#include "../common/studio.hpp"
#include "browser_profile.hpp"
#include "desktop_host.hpp"
#include "devtools_target.hpp"
#include "page_server.hpp"
#include "window_action.hpp"

namespace host {

using Clock = std::chrono::steady_clock;

std::vector<std::string> browserArguments(const platform::Path& profileDir) {
    return {
        "--user-data-dir=" + profileDir.utf8(),
        "--remote-debugging-port=0",
        "--remote-debugging-address=127.0.0.1",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-mode",
        "--disable-session-crashed-bubble",
        std::string("--app=") + studio::kAddress,
        "--window-size=1440,900",
    };
}

void ExitNotice::post(Status exitResult) {
    {
        std::lock_guard lock(mutex_);
        // The first result stays; later posts are dropped.
        if (value_) return;
        value_ = std::move(exitResult);
    }
    // Notifying after the lock is released spares the woken waiter from blocking on the mutex.
    posted_.notify_all();
}

std::optional<Status> ExitNotice::waitUntil(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    // The predicate catches a result posted before the wait began and ignores spurious wakeups.
    posted_.wait_until(lock, until, [this] { return value_.has_value(); });
    return value_;
}

Status supervise(const Supervised& browser, Clock::duration interval) {
    bool found = false;
    int misses = 0;
    auto tick = Clock::now() + interval;
    for (;;) {
        if (auto exitResult = browser.exited->waitUntil(tick)) {
            // Once the window has been seen, any exit is a normal end. Before that, only a failed
            // exit result is reported as an error.
            if (found || exitResult->ok()) return {};
            return Error{kCouldNotStart + exitResult->error().text};
        }

        // One success clears the count, so only consecutive misses add up. At the default interval
        // that allows about 35 s for the launch and 8 s after the window was seen, or longer when
        // checks are slow.
        if (browser.check().ok()) {
            found = true;
            misses = 0;
        } else if (++misses >= (found ? kMissesWhenFound : kMissesWhenLaunching)) {
            browser.terminate();
            if (found) return {};
            return Error{kCouldNotConnect};
        }

        // Ticks that fell due during a slow check collapse into one that is
        // taken at once; the ticks after it stay on the original beat.
        const auto now = Clock::now();
        tick += interval;
        // With a 1000 ms interval, a check begun at 1000 and finished at 3500 moves tick to 2000,
        // then by one whole interval to 3000. That is already past, so the next check runs at once
        // and the one after it is due at 4000.
        if (tick <= now) tick += ((now - tick) / interval) * interval;
    }
}

Status launchAndSupervise(const Startup& startup) {
    RETURN_IF_FAILED(freeProfile(startup.profileDir));
    // A port file left by an earlier run would send findTarget to a port that is no longer this
    // browser's.
    platform::removeFile(startup.profileDir / devtools::kPortFileName);

    auto arguments = browserArguments(startup.profileDir);
    for (auto& extra : platform::extraBrowserArguments()) arguments.push_back(std::move(extra));
    // Tied to this process: a host that is killed takes its browser with it,
    // and the next start finds the profile free.
    platform::StartOptions tied;
    tied.endsWithParent = true;
    TRY(const platform::Process browser, platform::startProcess(startup.browser, arguments, tied));

    auto exited = std::make_shared<ExitNotice>();
    // The thread holds its own copies of the process and the notice, so it can finish safely after
    // supervise has returned.
    std::thread([browser, exited] { exited->post(browser.wait()); }).detach();

    startDesktopHost(browser.id(), startup.windows);

    const auto profileDir = startup.profileDir;
    return supervise({
        [profileDir] {
            auto target = devtools::findTarget(profileDir);
            return target.ok() ? Status{} : Status{target.error()};
        },
        [browser] { browser.kill(); },
        exited,
    });
}

}  // namespace host
