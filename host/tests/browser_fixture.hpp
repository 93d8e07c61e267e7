/*
 * Gives each test a fresh profile folder and, on request, a fake browser working in it. Tests call
 * startBrowser with a script of behaviours; TearDown stops the browser and deletes the folder.
 */
#pragma once
// A fake browser in the test process, with its own profile folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <random>

#include "common/platform/path.hpp"
#include "fake_browser.hpp"

namespace testing_browser {

inline platform::Path freshDir(const char* prefix) {
    static std::atomic<int> counter{0};
    std::random_device random;
    // The random part separates test processes that run side by side, the counter separates
    // folders within one process.
    auto dir = std::filesystem::temp_directory_path() /
               (std::string(prefix) + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return platform::Path(dir.string());
}

struct FakeBrowserTest : ::testing::Test {
    platform::Path profile = freshDir("kv-browser-");
    std::unique_ptr<fake::FakeBrowser> browser;

    fake::FakeBrowser& startBrowser(const fake::json& script = fake::json::object()) {
        // Assigning destroys the previous fake, so references returned by earlier calls become
        // invalid.
        browser = std::make_unique<fake::FakeBrowser>(fake::Script::fromJson(script),
                                                      std::filesystem::path(profile.utf8()));
        browser->start();
        return *browser;
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(browser->port()); }

    void TearDown() override {
        // The browser stops before its folder is removed. A test may have stopped it already, so
        // stop has to bear a second call.
        if (browser) browser->stop();
        std::error_code ignored;
        // The error_code overload keeps a failed delete from throwing out of the teardown.
        std::filesystem::remove_all(std::filesystem::path(profile.utf8()), ignored);
    }
};

}  // namespace testing_browser
