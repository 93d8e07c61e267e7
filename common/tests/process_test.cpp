/*
 * Checks the quoting of Windows command lines and how a started process reports its end. The
 * process test starts disabled tests as child programs: one that sleeps, to be killed, and one
 * that fails by itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/platform/process.hpp"

using namespace std::chrono_literals;

TEST(WindowsCommandLine, QuotesLikeTheCRuntime) {
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    for (const auto& c : std::vector<Case>{
             {{"--app=http://127.0.0.1:43182/"}, R"(p --app=http://127.0.0.1:43182/)"},
             {{"--user-data-dir=C:\\Users\\A B\\Data"}, R"(p "--user-data-dir=C:\Users\A B\Data")"},
             {{"C:\\dir with space\\"}, R"(p "C:\dir with space\\")"},
             {{"say \"hi\""}, R"(p "say \"hi\"")"},
             {{""}, R"(p "")"},
             {{"a\\\\b"}, R"(p a\\b)"},
         }) {
        EXPECT_EQ(platform::windowsCommandLine("p", c.args), c.line);
    }
}

// Not tests of their own: the programs the test below starts.
TEST(DISABLED_ProcessChild, Sleeps) {
    std::this_thread::sleep_for(120s);
}
TEST(DISABLED_ProcessChild, Fails) {
    FAIL();
}

TEST(Process, EndedWithinEndsWithTheProgramAndKeepsItsStatus) {
    auto run = [](const char* child) {
        return platform::startProcess(KV_COMMON_TESTS, {std::string("--gtest_filter=DISABLED_ProcessChild.") + child,
                                                        "--gtest_also_run_disabled_tests"});
    };
    auto sleeper = run("Sleeps");
    ASSERT_TRUE(sleeper.ok()) << sleeper.error().text;
    EXPECT_FALSE(sleeper->endedWithin(200ms));
    sleeper->kill();
    auto killedAt = std::chrono::steady_clock::now();
    EXPECT_TRUE(sleeper->endedWithin(60s));
    EXPECT_LT(std::chrono::steady_clock::now() - killedAt, 30s) << "ended with the program, not at the limit";
    EXPECT_TRUE(sleeper->endedWithin(0ms)) << "and says so again";
    EXPECT_FALSE(sleeper->wait().ok()) << "the kill stays its exit status";

    auto failing = run("Fails");
    ASSERT_TRUE(failing.ok()) << failing.error().text;
    const bool ended = failing->endedWithin(60s);
    // A child that hangs is killed first, so that wait() does not block on it; ended is checked
    // after the wait.
    if (!ended) failing->kill();
    const auto status = failing->wait();
    EXPECT_TRUE(ended);
    ASSERT_FALSE(status.ok());
    // RUN_ALL_TESTS returns 1 when a test fails, and the child ends with that code.
    EXPECT_EQ(status.error().text, "exit status 1");
}
