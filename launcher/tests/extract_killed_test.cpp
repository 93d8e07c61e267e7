// The launcher ended at random moments while it writes the studio host: the
// final name never holds a damaged image, and the next start removes what
// was left and runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "common/platform/files.hpp"
#include "common/platform/system.hpp"
#include "common/platform/process.hpp"
#include "fixtures.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr unsigned kPort = 43190;
// Large enough that reading, hashing and writing take a few milliseconds to
// interrupt, small enough that 200 rounds stay quick.
constexpr std::size_t kHeadBytes = 3u << 20;
#ifdef _WIN32
// A program start under wine takes seconds: fewer rounds there, enough to
// show that a temporary still being written is left alone.
constexpr int kRounds = 50;
#else
constexpr int kRounds = 200;
#endif
// Once the temporary file is seen, the kill lands within this span, about
// as long as the write takes.
constexpr auto kWriteSpan = 3000us;
// The longest any one wait for the program may take.
constexpr auto kRunLimit = 60s;

// An image that compresses poorly.
fixtures::Source largeSource() {
    std::mt19937 random(7);
    std::string head(kHeadBytes, '\0');
    for (auto& c : head) c = char(random() & 0x3F);
    return fixtures::source(head);
}

// The compressed image sits beside the data folder, so that the runs spend
// their time on extraction rather than on making the image.
constexpr const char* kSourceFile = "../source.gz";

}  // namespace

// Not a test of its own: the program run (and ended) by the test below,
// which extracts into its working folder.
TEST(DISABLED_ExtractChild, ExtractsIntoTheWorkingFolder) {
    fixtures::Source src;
    src.compressed = *platform::readFile(kSourceFile);
    src.slotOffset = kHeadBytes;
    for (unsigned port = 43183; port <= 43199; ++port)
        src.files["boots/" + std::to_string(port) + ".html"] = fixtures::variant(port);
    ASSERT_TRUE(launcher::extractCore(platform::Path(fs::current_path().string()), kPort, src.view()).ok());
}

TEST(Extract, SurvivesBeingEndedAtAnyMoment) {
    fixtures::TempFolder root;
    const platform::Path dir = root.path / "data";
    fs::create_directories(fixtures::fsPath(dir));
    const auto src = largeSource();
    ASSERT_TRUE(platform::writePrivateFile(dir / kSourceFile, src.compressed).ok());
    auto reference = launcher::extractCore(dir, kPort, src.view());
    ASSERT_TRUE(reference.ok()) << reference.error().text;
    const std::string expected = *platform::readFile(*reference);
    const std::string finalName = fixtures::fsPath(*reference).filename().string();

    const std::vector<std::string> args{"--gtest_filter=DISABLED_ExtractChild.*", "--gtest_also_run_disabled_tests"};
    auto start = [&]() {
        fs::remove(fixtures::fsPath(dir / finalName));  // so that every run writes
        return platform::startProcess(KV_LAUNCHER_TESTS, args, {dir});
    };
    auto tempExists = [&]() {
        auto names = fixtures::names(dir);
        return std::any_of(names.begin(), names.end(), fixtures::isExtractTemp);
    };

    // One whole run writes the same image. Its length is the first span
    // over which kills spread (below).
    auto began = Clock::now();
    {
        auto child = start();
        ASSERT_TRUE(child.ok()) << child.error().text;
        const bool ended = child->endedWithin(kRunLimit);
        if (!ended) child->kill();
        const auto status = child->wait();
        ASSERT_TRUE(ended) << "the run took longer than " << kRunLimit.count() << " s";
        ASSERT_TRUE(status.ok()) << status.error().text;
        ASSERT_EQ(*platform::readFile(dir / finalName), expected);
    }
    auto span = Clock::now() - began;

    std::mt19937 random(13);
    int beforeTheWrite = 0, leftTemporaries = 0, finished = 0, ranToTheEnd = 0;
    for (int round = 0; round < kRounds; ++round) {
        began = Clock::now();
        auto child = start();
        ASSERT_TRUE(child.ok()) << child.error().text;
        bool ended = false;
        if (round % 2) {
            // Every other round ends the run while it writes: look for the
            // temporary file every millisecond until the program ends.
            while (!tempExists()) {
                if ((ended = child->endedWithin(1ms)) || Clock::now() - began > kRunLimit) break;
            }
            if (!ended) std::this_thread::sleep_for(std::chrono::microseconds(random() % kWriteSpan.count()));
        } else {
            // The others at any moment of the shortest whole run seen. Every
            // wait ends with the program, so a slow run costs nothing but a
            // few rounds that end on their own, and those shorten the span.
            const auto spanMs = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
            ended = child->endedWithin(std::chrono::milliseconds(random() % std::max<long long>(spanMs, 1)));
        }
        if (ended) {
            span = std::min(span, Clock::now() - began);
            ++ranToTheEnd;
        }
        child->kill();
        (void)child->wait();  // killed, or ended on its own

        auto names = fixtures::names(dir);
        for (const auto& name : names) {
            if (name == finalName)
                ASSERT_TRUE(*platform::readFile(dir / name) == expected) << "round " << round << ": damaged image";
            else
                ASSERT_TRUE(fixtures::isExtractTemp(name)) << "round " << round << ": unexpected file " << name;
        }
        const auto temporaries = std::count_if(names.begin(), names.end(), fixtures::isExtractTemp);
        leftTemporaries += temporaries;
        finished += std::count(names.begin(), names.end(), finalName);
        beforeTheWrite += names.empty();

        // The next start.
        auto next = launcher::extractCore(dir, kPort, src.view());
        ASSERT_TRUE(next.ok()) << "round " << round << ": " << next.error().text;
        ASSERT_EQ(fixtures::names(dir), std::vector<std::string>{finalName}) << "round " << round;
        ASSERT_TRUE(*platform::readFile(*next) == expected) << "round " << round;
    }
    // Some kills must have landed during the write for this to show much.
    EXPECT_GT(leftTemporaries, 0);
    std::cout << kRounds << " rounds: " << beforeTheWrite << " killed before the write, " << leftTemporaries
              << " left a temporary file, " << finished << " ended after the rename (" << ranToTheEnd
              << " ran to the end); shortest run "
              << std::chrono::duration_cast<std::chrono::milliseconds>(span).count() << " ms\n";
}
