#include <gtest/gtest.h>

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

TEST(Platform, MakesNestedFoldersAndReadsFilesBack) {
    auto base = std::filesystem::temp_directory_path() / ("kv-platform-" + encoding::hex(*platform::randomBytes(6)));
    auto nested = base / "a" / "b";
    EXPECT_FALSE(platform::makePrivateDirs(nested).has_value());
    EXPECT_TRUE(platform::exists(nested));
    EXPECT_FALSE(platform::makePrivateDirs(nested).has_value()) << "existing folders are fine";
    EXPECT_FALSE(platform::readFile(nested / "missing").ok());
    std::filesystem::remove_all(base);
}

// Each error reads as what happened, whichever table its number comes from.
TEST(Platform, ErrorTextsComeFromTheirOwnCategory) {
    EXPECT_EQ(platform::errorText(std::make_error_code(std::errc::not_a_directory)), "Not a directory");
    EXPECT_EQ(platform::errorText(std::make_error_code(std::errc::permission_denied)), "Permission denied");
}

TEST(Platform, AFolderBelowAFileIsNotADirectory) {
    auto base = std::filesystem::temp_directory_path() / ("kv-platform-" + encoding::hex(*platform::randomBytes(6)));
    ASSERT_FALSE(platform::makePrivateDirs(base).has_value());
    ASSERT_FALSE(platform::writePrivateFile(base / "file", "x").has_value());
    auto failed = platform::makePrivateDirs(base / "file" / "sub");
    ASSERT_TRUE(failed.has_value());
    EXPECT_TRUE(failed->text.ends_with(": Not a directory")) << failed->text;
    std::filesystem::remove_all(base);
}
