#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/platform/process.hpp"
#include "common/studio.hpp"
#include "host/supervise.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A browser whose checks follow a script: 'y' found, 'n' not found; once the
// script is used up, `exitAfter` posts the exit result (or the checks keep
// failing when there is none).
struct ScriptedBrowser {
    std::string checks;
    std::optional<Status> exitAfter;
    size_t calls = 0;
    int terminated = 0;
    std::shared_ptr<host::ExitNotice> exited = std::make_shared<host::ExitNotice>();

    host::Supervised supervised() {
        return {[this]() -> Status {
                    const char next = calls < checks.size() ? checks[calls] : 'n';
                    ++calls;
                    if (calls == checks.size() && exitAfter) exited->post(*exitAfter);
                    return next == 'y' ? Status{} : Status{Error{"Studio window not ready"}};
                },
                [this] { ++terminated; }, exited};
    }
};

TEST(Supervision, EndsAsTheChecksAndTheExitDecide) {
    struct Case {
        const char* name;
        std::string checks;
        std::optional<Status> exitAfter;
        size_t calls;
        int terminated;
        std::optional<std::string> error;
    };
    const std::string seven(7, 'n');
    const std::vector<Case> cases = {
        {"eighth miss after the window was seen", "y" + seven + "y" + std::string(8, 'n'), std::nullopt, 17, 1,
         std::nullopt},
        {"35th miss before the window was seen", std::string(35, 'n'), std::nullopt, 35, 1,
         "Studio window could not connect to Chrome. Close any existing Lumaret window and try again."},
        {"misses before the window count towards 35 only", std::string(34, 'n') + "y" + seven, std::nullopt, 43, 1,
         std::nullopt},
        {"exit with an error before the window", "nn", Status{Error{"exit status 1"}}, 2, 0,
         "Chrome could not start: exit status 1"},
        {"exit with code 0 before the window", "n", Status{}, 1, 0, std::nullopt},
        {"exit with an error after the window", "yn", Status{Error{"exit status 3"}}, 2, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptedBrowser browser{c.checks, c.exitAfter};
        Status result = host::supervise(browser.supervised(), 2ms);
        EXPECT_EQ(browser.calls, c.calls) << c.name;
        EXPECT_EQ(browser.terminated, c.terminated) << c.name;
        EXPECT_EQ(!result.ok(), c.error.has_value()) << c.name;
        if (result.failed() && c.error) {
            EXPECT_EQ(result.error().text, *c.error) << c.name;
        }
    }
}

TEST(Supervision, AnExitEndsTheWaitForTheNextTick) {
    ScriptedBrowser browser{"y", std::nullopt};
    std::thread late([&] {
        std::this_thread::sleep_for(50ms);
        browser.exited->post(Status{Error{"exit status 9"}});
    });
    const auto start = Clock::now();
    auto result = host::supervise(browser.supervised(), 10s);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, "Chrome could not start: exit status 9");
    EXPECT_EQ(browser.calls, 0u);
    EXPECT_LT(Clock::now() - start, 5s);
    late.join();
}

TEST(Supervision, ASlowCheckLeavesAtMostOnePendingTick) {
    // Beats every 500 ms; the first check takes 1700 ms, so three beats pass
    // during it. Only one of them is taken at once, the next waits for its
    // beat 300 ms later. (Wide spacing: a busy machine oversleeps by tens of
    // milliseconds.)
    std::vector<Clock::time_point> starts;
    auto exited = std::make_shared<host::ExitNotice>();
    host::Supervised browser{[&]() -> Status {
                                 starts.push_back(Clock::now());
                                 if (starts.size() == 1) std::this_thread::sleep_for(1700ms);
                                 if (starts.size() == 4) exited->post(Status{});
                                 return Status{};
                             },
                             [] {}, exited};
    (void)host::supervise(browser, 500ms);  // what it returns is not the point: when the checks ran is
    ASSERT_EQ(starts.size(), 4u);
    EXPECT_LT(starts[1] - starts[0], 1950ms);  // the pending tick, at once
    EXPECT_GT(starts[2] - starts[1], 100ms);   // no second pending tick
    EXPECT_GT(starts[3] - starts[2], 350ms);   // back on the beat
}

TEST(BrowserCommandLine, HasTheNineArgumentsInOrder) {
    const std::vector<std::string> expected = {
        "--user-data-dir=/data/Lumaret Training/ChromeProfile",
        "--remote-debugging-port=0",
        "--remote-debugging-address=127.0.0.1",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-mode",
        "--disable-session-crashed-bubble",
        std::string("--app=") + studio::kAddress,
        "--window-size=1440,900",
    };
    EXPECT_EQ(host::browserArguments("/data/Lumaret Training/ChromeProfile"), expected);
    EXPECT_EQ(platform::windowsCommandLine("C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe",
                                           {"--user-data-dir=C:\\Users\\A B\\ChromeProfile", "--no-first-run"}),
              "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\" "
              "\"--user-data-dir=C:\\Users\\A B\\ChromeProfile\" --no-first-run");
}

}  // namespace
