#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/encoding.hpp"
#include "common/platform/files.hpp"
#include "common/platform/system.hpp"

TEST(Platform, DigestsMatchKnownVectors) {
    EXPECT_EQ(encoding::hex(platform::sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(encoding::hex(platform::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(encoding::hex(platform::sha256("")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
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
    std::filesystem::path base =
        std::filesystem::temp_directory_path() / ("kv-platform-" + encoding::hex(*platform::randomBytes(6)));
    platform::Path path{base.string()};
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(base, ignored);
    }
};

}  // namespace

TEST(Platform, MakesNestedFoldersAndReadsFilesBack) {
    ScratchFolder scratch;
    auto nested = scratch.path / "a" / "b";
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
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"core-1.tmp", "sub"}));
    EXPECT_FALSE(platform::folderEntries(scratch.path / "missing").ok());
}

// Names are joined by one separator of the system's own.
TEST(Platform, PathsJoinNamesWithOneSeparator) {
    const std::string sep(1, platform::Path::separator());
    EXPECT_EQ((platform::Path("data") / "core.exe").utf8(), "data" + sep + "core.exe");
    EXPECT_EQ((platform::Path("data/") / "core.exe").utf8(), "data/core.exe");
    EXPECT_EQ((platform::Path() / "core.exe").utf8(), "core.exe");
}
