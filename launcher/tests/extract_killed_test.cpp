// The launcher ended at random moments while it writes the studio host: the
// final name never holds a damaged image, and the next start removes what
// was left and runs.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "fixtures.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kPort = 43190;

// An image of several megabytes that compresses poorly, so that reading,
// hashing and writing it take long enough to be interrupted.
fixtures::Source largeSource() {
    std::mt19937 random(7);
    std::string head(8u << 20, '\0');
    for (auto& c : head) c = char(random() & 0x3F);
    return fixtures::source(head);
}

bool isTemp(const std::string& name) { return name.starts_with("core-") && name.ends_with(".tmp"); }

// The compressed image sits beside the data folder, so that the runs spend
// their time on extraction rather than on making the image.
constexpr const char* kSourceFile = "../source.gz";

}  // namespace

// Not a test of its own: the program run (and ended) by the test below,
// which extracts into its working folder.
TEST(DISABLED_ExtractChild, ExtractsIntoTheWorkingFolder) {
    fixtures::Source src;
    src.compressed = *platform::readFile(kSourceFile);
    src.slotOffset = 8u << 20;
    for (unsigned port = 43183; port <= 43199; ++port)
        src.files["boots/" + std::to_string(port) + ".html"] = fixtures::variant(port);
    ASSERT_TRUE(launcher::extractCore(fs::current_path(), kPort, src.view()).ok());
}

TEST(Extract, SurvivesBeingEndedAtAnyMoment) {
    fixtures::TempFolder root;
    const fs::path dir = root.path / "data";
    fs::create_directories(dir);
    const auto src = largeSource();
    ASSERT_FALSE(platform::writePrivateFile(dir / kSourceFile, src.compressed).has_value());
    auto reference = launcher::extractCore(dir, kPort, src.view());
    ASSERT_TRUE(reference.ok()) << reference.error().text;
    const std::string expected = *platform::readFile(*reference);
    const std::string finalName = reference->filename().string();

    const std::vector<std::string> args{"--gtest_filter=DISABLED_ExtractChild.*", "--gtest_also_run_disabled_tests"};
    auto run = [&](std::chrono::microseconds killAfter) {
        fs::remove(dir / finalName);  // so that every run writes
        auto child = platform::startProcess(KV_LAUNCHER_TESTS, args, {dir});
        EXPECT_TRUE(child.ok()) << child.error().text;
        if (!child.ok()) return;
        if (killAfter.count() > 0) {
            std::this_thread::sleep_for(killAfter);
            child->kill();
        }
        (void)child->wait();
    };

    // One whole run gives the span in which the kills land.
    const auto started = Clock::now();
    run(std::chrono::microseconds(0));
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    ASSERT_EQ(*platform::readFile(dir / finalName), expected);

    std::mt19937 random(13);
    int leftTemporaries = 0;
    for (int round = 0; round < 200; ++round) {
        run(std::chrono::microseconds(1 + random() % (span.count() + 1)));

        auto names = fixtures::names(dir);
        for (const auto& name : names) {
            if (name == finalName)
                ASSERT_TRUE(*platform::readFile(dir / name) == expected) << "round " << round << ": damaged image";
            else
                ASSERT_TRUE(isTemp(name)) << "round " << round << ": unexpected file " << name;
        }
        leftTemporaries += std::count_if(names.begin(), names.end(), isTemp);

        // The next start.
        auto next = launcher::extractCore(dir, kPort, src.view());
        ASSERT_TRUE(next.ok()) << "round " << round << ": " << next.error().text;
        ASSERT_EQ(fixtures::names(dir), std::vector<std::string>{finalName}) << "round " << round;
        ASSERT_TRUE(*platform::readFile(*next) == expected) << "round " << round;
    }
    // Some kills must have landed during the write for this to show much.
    EXPECT_GT(leftTemporaries, 0);
}
