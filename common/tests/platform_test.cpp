/*
 * Runs the platform layer against the real system: digests, random bytes, files and folders, path
 * joining and child processes. File tests work inside a ScratchFolder, which is removed when the
 * test ends. Process tests start KV_COMMON_TESTS with a filter that picks one
 * DISABLED_ProcessChild test, so that test serves as the child program and is skipped in a normal
 * run. A child that has to report something back writes it to a file named on its command line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/asio/ip/host_name.hpp>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/encoding.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/platform/system.hpp"

TEST(Platform, DigestsMatchKnownVectors) {
    EXPECT_EQ(encoding::hex(platform::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(encoding::hex(platform::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(encoding::hex(platform::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Platform, RandomBytesHaveTheAskedLengthAndVary) {
    auto a = platform::randomBytes(32), b = platform::randomBytes(32);
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
}

namespace {

// A name under the system's temporary folder that nothing uses yet; the
// folder itself is removed at the end.
struct ScratchFolder {
    // base must stay declared before path, which is built from it. Nothing is created here: a test
    // makes the folder itself, for example with makePrivateDirs(scratch.path).
    std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("kv-platform-" + encoding::hex(*platform::randomBytes(6)));
    platform::Path path{base.string()};
    ~ScratchFolder() {
        std::error_code ignored;
        // The error_code form reports a failure instead of throwing it, which matters in a
        // destructor; a folder that was not made is no error.
        std::filesystem::remove_all(base, ignored);
    }
};

}  // namespace

TEST(Platform, MakesNestedFoldersAndReadsFilesBack) {
    ScratchFolder scratch;
    auto nested = scratch.path / "a" / "b";
    // Neither the scratch folder nor "a" exists yet, so this one call makes three levels.
    EXPECT_TRUE(platform::makePrivateDirs(nested).ok());
    EXPECT_TRUE(platform::exists(nested));
    EXPECT_TRUE(std::filesystem::is_directory(scratch.base / "a" / "b"));
    EXPECT_TRUE(platform::makePrivateDirs(nested).ok()) << "existing folders are fine";
    EXPECT_TRUE(platform::makePrivateDirs(scratch.path / "c" / "").ok()) << "a closing separator is fine";
    EXPECT_TRUE(std::filesystem::is_directory(scratch.base / "c"));
    EXPECT_FALSE(platform::readFile(nested / "missing").ok());
}

TEST(Platform, AFolderBelowAFileIsNotADirectory) {
    ScratchFolder scratch;
    ASSERT_TRUE(platform::makePrivateDirs(scratch.path).ok());
    ASSERT_TRUE(platform::writePrivateFile(scratch.path / "file", "x").ok());
    auto made = platform::makePrivateDirs(scratch.path / "file" / "sub");
    ASSERT_FALSE(made.ok());
    EXPECT_TRUE(made.error().text.ends_with(": Not a directory")) << made.error().text;
}

TEST(Platform, ListsAFoldersEntriesByName) {
    ScratchFolder scratch;
    ASSERT_TRUE(platform::makePrivateDirs(scratch.path / "sub").ok());
    ASSERT_TRUE(platform::writePrivateFile(scratch.path / "core-1.tmp", "x").ok());
    auto names = platform::folderEntries(scratch.path);
    ASSERT_TRUE(names.ok()) << names.error().text;
    // Sorted so that the comparison does not depend on the order of the listing.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"core-1.tmp", "sub"}));
    EXPECT_FALSE(platform::folderEntries(scratch.path / "missing").ok());
}

// Names are joined by one separator of the system's own.
TEST(Platform, PathsJoinNamesWithOneSeparator) {
    const std::string sep(1, platform::Path::separator());
    EXPECT_EQ((platform::Path("data") / "core.exe").utf8(), "data" + sep + "core.exe");
    // A path that already ends in a separator gets no second one, and its slash stays as written;
    // an empty path gets none at all.
    EXPECT_EQ((platform::Path("data/") / "core.exe").utf8(), "data/core.exe");
    EXPECT_EQ((platform::Path() / "core.exe").utf8(), "core.exe");
}

using namespace std::chrono_literals;

namespace {

// The value of `--name=` among this program's arguments.
std::string argumentValue(const std::string& name) {
    // rfind from position 0 is a prefix test. The 3 counts the two dashes and the equals sign: for
    // pid-file the value starts at 11.
    for (const auto& arg : ::testing::internal::GetArgvs())
        if (arg.rfind("--" + name + "=", 0) == 0) return arg.substr(name.size() + 3);
    return {};
}

std::vector<std::string> childArgs(const char* child, std::vector<std::string> more = {}) {
    // The second flag is needed because gtest skips names that begin with DISABLED_. The caller's
    // arguments follow, for the child to read or merely to show on its command line.
    more.insert(more.begin(),
                {std::string("--gtest_filter=DISABLED_ProcessChild.") + child, "--gtest_also_run_disabled_tests"});
    return more;
}

// Looks for a file every 20 ms until it has content or `limit` passes.
std::string waitForFile(const platform::Path& path, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto text = platform::readFile(path);
        // An empty file counts as not yet written. The read comes before the clock check, so the
        // file is looked at once more even when the limit passes during a sleep.
        if ((text.ok() && !text->empty()) || std::chrono::steady_clock::now() > until) return text.ok() ? *text : "";
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

// Starts a sleeper tied to itself, writes the sleeper's id, then sleeps.
TEST(DISABLED_ProcessChild, StartsATiedSleeper) {
    platform::StartOptions tied;
    tied.endsWithParent = true;
    auto sleeper = platform::startProcess(KV_COMMON_TESTS, childArgs("Sleeps"), tied);
    ASSERT_TRUE(sleeper.ok());
    // Written after the start succeeded, so a file with content means that the sleeper exists.
    ASSERT_TRUE(
        platform::writePrivateFile(platform::Path(argumentValue("pid-file")), std::to_string(sleeper->id())).ok());
    std::this_thread::sleep_for(120s);
}

TEST(Process, AChildTiedToItsParentEndsWhenTheParentIsKilled) {
    ScratchFolder folder;
    ASSERT_TRUE(platform::makePrivateDirs(folder.path).ok());
    const auto pidFile = folder.path / "sleeper.pid";
    auto parent =
        platform::startProcess(KV_COMMON_TESTS, childArgs("StartsATiedSleeper", {"--pid-file=" + pidFile.utf8()}));
    ASSERT_TRUE(parent.ok()) << parent.error().text;
    const std::string pid = waitForFile(pidFile, 60s);
    ASSERT_FALSE(pid.empty()) << "the parent never started its child";
    const unsigned long sleeper = std::stoul(pid);
    // The sleeper must be seen running before the kill; had it ended on its own, the last check
    // would prove nothing. It is the child's child, so it is followed by its id and not through a
    // process object.
    EXPECT_FALSE(platform::processEndedWithin(sleeper, 0ms));
    parent->kill();
    (void)parent->wait();  // killed on purpose
    EXPECT_TRUE(platform::processEndedWithin(sleeper, 60s)) << "the child outlived its parent";
}

TEST(Process, BrowserHoldingProfileFollowsTheLockAndItsProcess) {
    if (!platform::executableSuffix().empty()) GTEST_SKIP() << "the POSIX lock is a symbolic link";
    ScratchFolder folder;
    ASSERT_TRUE(platform::makePrivateDirs(folder.path).ok());
    const auto profile = folder.path / "Profile";
    ASSERT_TRUE(platform::makePrivateDirs(profile).ok());
    EXPECT_FALSE(platform::browserHoldingProfile(profile).held) << "no lock";

    // A stand-in browser: our sleeper with the profile on its command line.
    auto browser = platform::startProcess(KV_COMMON_TESTS, childArgs("Sleeps", {"--user-data-dir=" + profile.utf8()}));
    ASSERT_TRUE(browser.ok());
    // Runs the same program as browser and differs in the folder it names, so the executable alone
    // cannot tell the two apart.
    auto other =
        platform::startProcess(KV_COMMON_TESTS, childArgs("Sleeps", {"--user-data-dir=" + folder.path.utf8()}));
    ASSERT_TRUE(other.ok());
    const auto lock = std::filesystem::path((profile / "SingletonLock").utf8());
    // The link's target is the text host-pid, not a file that exists. The old link goes first
    // because create_symlink fails on a name that is taken.
    auto lockTo = [&](const std::string& target) {
        std::filesystem::remove(lock);
        std::filesystem::create_symlink(target, lock);
    };
    const std::string host = boost::asio::ip::host_name();

    lockTo(host + "-" + std::to_string(browser->id()));
    const auto holder = platform::browserHoldingProfile(profile);
    EXPECT_TRUE(holder.held);
    EXPECT_EQ(holder.pid, browser->id());

    lockTo(host + "-" + std::to_string(other->id()));
    EXPECT_FALSE(platform::browserHoldingProfile(profile).held) << "a process number now used by another program";
    EXPECT_FALSE(platform::endBrowserHoldingProfile(profile)) << "and that program is left alone";
    EXPECT_FALSE(other->endedWithin(0ms));

    // The id is that of our live browser, but under another host's name it says nothing about a
    // process here, so pid is expected to be 0.
    lockTo("elsewhere-" + std::to_string(browser->id()));
    EXPECT_TRUE(platform::browserHoldingProfile(profile).held) << "held on another machine";
    EXPECT_EQ(platform::browserHoldingProfile(profile).pid, 0u);

    lockTo(host + "-" + std::to_string(browser->id()));
    EXPECT_TRUE(platform::endBrowserHoldingProfile(profile));
    EXPECT_TRUE(browser->endedWithin(60s));
    (void)browser->wait();  // reaped: the number names no process now
    EXPECT_FALSE(platform::browserHoldingProfile(profile).held) << "a lock left by a browser that ended";
    other->kill();
    (void)other->wait();
}
