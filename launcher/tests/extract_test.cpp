/*
 * Checks how the launcher unpacks its embedded image into a folder, ready to run. gunzip is tried
 * alone first; then extractCore takes a fixture Source through view(), puts the variant for the
 * given port into the page slot and names the file by the digest of the result. The tests of reuse
 * call it twice on one TempFolder and use file times to tell reuse from a second write. The last
 * test turns from the fixtures to the data really built in.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "fixtures.hpp"

using launcher::extractCore;
namespace fs = std::filesystem;

namespace {

std::string read(const platform::Path& path) { return *platform::readFile(path); }

}  // namespace

TEST(Gunzip, RoundTripsAndRefusesDamageAndExcess) {
    std::string data(100000, 'k');
    for (size_t i = 0; i < data.size(); i += 7) data[i] = char(i);
    auto packed = fixtures::gzip(data);
    EXPECT_EQ(*launcher::gunzip(packed, data.size()), data);
    // The limit counts unpacked bytes and is inclusive: 100,000 is accepted above, 99,999 is
    // refused here.
    EXPECT_FALSE(launcher::gunzip(packed, data.size() - 1).ok()) << "over the cap";
    EXPECT_FALSE(launcher::gunzip("not gzip at all", 1 << 20).ok());
    EXPECT_FALSE(launcher::gunzip(packed.substr(0, packed.size() / 2), 1 << 20).ok()) << "truncated";
    // A gzip trailer is eight bytes, four of checksum and then four of length, so size() - 6 is
    // the third checksum byte. The packed data and the length stay right, which leaves the
    // checksum alone to refuse this input.
    auto badSum = packed;
    badSum[badSum.size() - 6] ^= 1;  // the CRC-32 in the trailer
    EXPECT_FALSE(launcher::gunzip(badSum, 1 << 20).ok());
}

TEST(Extract, WritesThePatchedImageUnderItsDigestName) {
    fixtures::TempFolder dir;
    // The source has to outlive its view, whose file function keeps a pointer to it; hence a named
    // object here and below.
    auto src = fixtures::source();
    auto path = extractCore(dir.path, 43190, src.view());
    ASSERT_TRUE(path.ok()) << path.error().text;

    // The slot starts at 5, the length of HEAD-. Exactly kVariantLength bytes are replaced, so the
    // line feed and the tail do not move.
    std::string expected = fixtures::image("HEAD-");
    expected.replace(5, launcher::kVariantLength, fixtures::variant(43190));
    auto written = read(*path);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written[5 + launcher::kVariantLength], '\n') << "the slot's line feed stays";
    EXPECT_TRUE(written.ends_with("\nTAIL"));
    // The digest is taken over the patched image, and its first six bytes give twelve hex digits.
    std::string name = "Kinovent-core-" + encoding::hex(platform::sha256(expected).substr(0, 6)) +
                       std::string(platform::executableSuffix());
    EXPECT_EQ(*path, dir.path / name);
    EXPECT_EQ(fixtures::names(dir.path), std::vector<std::string>{name}) << "no temporary file remains";
    if (platform::executableSuffix().empty()) {
        auto perms = fs::status(fixtures::fsPath(*path)).permissions();
        EXPECT_EQ(perms & fs::perms::all, fs::perms::owner_all);
    }
}

TEST(Extract, ReusesAnIdenticalFileWithoutWriting) {
    fixtures::TempFolder dir;
    auto src = fixtures::source();
    auto first = extractCore(dir.path, 43183, src.view());
    ASSERT_TRUE(first.ok());
    // With the time set a day back, a second write would show as a time near now, far outside the
    // one-second tolerance.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(fixtures::fsPath(*first), old);

    auto second = extractCore(dir.path, 43183, src.view());
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, *first);
    // File systems keep times at their own resolution.
    EXPECT_LT(std::chrono::abs(fs::last_write_time(fixtures::fsPath(*second)) - old), std::chrono::seconds(1))
        << "an identical file is not written again";

    // The variant text holds the port, so 43184 changes the digest and with it the name.
    auto other = extractCore(dir.path, 43184, src.view());
    ASSERT_TRUE(other.ok());
    EXPECT_NE(*other, *first) << "another port gives another image and name";
    EXPECT_EQ(fixtures::names(dir.path).size(), 2u) << "both files stay";
}

// A file whose content is right but which can no longer be run (its mode
// lost on a copy or a restore) would stop every start until removed.
TEST(Extract, AReusedFileCanBeRunAgain) {
    if (!platform::executableSuffix().empty()) GTEST_SKIP() << "Windows files carry no execute permission";
    fixtures::TempFolder dir;
    auto src = fixtures::source();
    auto first = extractCore(dir.path, 43187, src.view());
    ASSERT_TRUE(first.ok());
    // The content is intact but the execute bit is gone. Changing a mode leaves the modification
    // time alone, so the checks below can tell a repaired mode from a second write.
    fs::permissions(fixtures::fsPath(*first), fs::perms::owner_read | fs::perms::owner_write);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(fixtures::fsPath(*first), old);

    auto second = extractCore(dir.path, 43187, src.view());
    ASSERT_TRUE(second.ok()) << second.error().text;
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(fs::status(fixtures::fsPath(*second)).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_LT(std::chrono::abs(fs::last_write_time(fixtures::fsPath(*second)) - old), std::chrono::seconds(1))
        << "the content is not written again";
}

TEST(Extract, RewritesADamagedFileThroughATemporaryFile) {
    fixtures::TempFolder dir;
    auto src = fixtures::source();
    auto path = extractCore(dir.path, 43185, src.view());
    ASSERT_TRUE(path.ok());
    const std::string good = read(*path);
    std::string damaged = good;
    // Byte 100 lies in the variant's padding, as its text ends before byte 39, so a space becomes
    // a zero byte. Name and length stay the same, and only the content gives the damage away.
    damaged[100] ^= 0x20;
    ASSERT_TRUE(platform::writePrivateFile(*path, damaged).ok());

    auto again = extractCore(dir.path, 43185, src.view());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(read(*again), good);
    for (const auto& name : fixtures::names(dir.path)) EXPECT_FALSE(fixtures::isExtractTemp(name)) << name;
}

TEST(Extract, ReusesTheFileWhileItRuns) {
    if (!platform::executableSuffix().empty()) GTEST_SKIP() << "the fixture image is a shell script";
    fixtures::TempFolder dir;
    auto src = fixtures::source("#!/bin/sh\nsleep 5\n#");
    auto path = extractCore(dir.path, 43186, src.view());
    ASSERT_TRUE(path.ok());
    auto running = platform::startProcess(*path, {});
    ASSERT_TRUE(running.ok()) << running.error().text;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = fs::last_write_time(fixtures::fsPath(*path));
    auto again = extractCore(dir.path, 43186, src.view());
    // The script is ended before the second result is checked, because a failing ASSERT returns at
    // once and would skip this.
    running->kill();
    (void)running->wait();
    ASSERT_TRUE(again.ok()) << again.error().text;
    EXPECT_EQ(*again, *path);
    EXPECT_EQ(fs::last_write_time(fixtures::fsPath(*path)), before);
}

TEST(Extract, LayoutViolationsAreRefusedWithoutWriting) {
    struct Case {
        const char* what;
        fixtures::Source src;
    };
    // Each case departs from a valid Source in one respect. Where a variant is changed it is that
    // of port 43183, the one the loop below extracts for.
    std::vector<Case> cases;
    {
        auto s = fixtures::source();
        s.files["boots/43183.html"] = fixtures::variant(43183, launcher::kVariantLength - 1);
        cases.push_back({"variant one byte short", s});
    }
    {
        auto s = fixtures::source();
        s.files["boots/43183.html"] = fixtures::variant(43183, launcher::kVariantLength + 1);
        cases.push_back({"variant one byte long", s});
    }
    {
        // Exactly slot offset + 209,528 bytes: one short of a whole variant.
        auto s = fixtures::source();
        std::string img = fixtures::image("HEAD-", "");
        img.resize(5 + launcher::kVariantLength - 1);
        s.compressed = fixtures::gzip(img);
        cases.push_back({"image not longer than offset + 209,528", s});
    }
    {
        auto s = fixtures::source();
        // As long as the real marker and different only in its last character, so the comparison
        // has to cover all fifteen.
        s.compressed = fixtures::gzip(fixtures::image("HEAD-", "TAIL", "<!DOCTYPE html "));
        cases.push_back({"wrong marker", s});
    }
    {
        auto s = fixtures::source();
        // Offset 4 is the dash of HEAD-. The image is long enough from there too, so it is the
        // marker that does not match.
        s.slotOffset = 4;
        cases.push_back({"offset beside the slot", s});
    }
    {
        auto s = fixtures::source();
        // Adding the variant length to this offset wraps round to 209,528, less than the image's
        // 209,539 bytes. A length check on that sum would let it pass.
        s.slotOffset = std::numeric_limits<std::size_t>::max();
        cases.push_back({"offset past the end", s});
    }
    for (auto& c : cases) {
        fixtures::TempFolder dir;
        auto result = extractCore(dir.path, 43183, c.src.view());
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().text, "embedded app layout mismatch") << c.what;
        EXPECT_TRUE(fixtures::names(dir.path).empty()) << c.what;
    }
}

TEST(Extract, AcceptsALowerCaseMarkerAndTheShortestImage) {
    fixtures::TempFolder dir;
    auto lower = fixtures::source();
    lower.compressed = fixtures::gzip(fixtures::image("HEAD-", "TAIL", "<!doctype html>"));
    auto result = extractCore(dir.path, 43183, lower.view());
    ASSERT_TRUE(result.ok()) << result.error().text;
    // The capitals come from the variant: the slot's own marker is overwritten along with the rest
    // of the page.
    EXPECT_TRUE(read(*result).starts_with("HEAD-<!DOCTYPE html><p>bridge 43183"));

    // Offset + 209,529 bytes: the slot without its line feed, the least
    // that holds a whole variant.
    auto shortest = fixtures::source();
    std::string img = fixtures::image("HEAD-", "");
    img.resize(5 + launcher::kVariantLength);
    shortest.compressed = fixtures::gzip(img);
    EXPECT_TRUE(extractCore(dir.path, 43184, shortest.view()).ok());
}

TEST(Extract, PlatformErrorsLeaveNoFiles) {
    fixtures::TempFolder dir;
    auto damaged = fixtures::source();
    damaged.compressed[damaged.compressed.size() / 2] ^= 0x55;
    EXPECT_FALSE(extractCore(dir.path, 43183, damaged.view()).ok());

    auto missing = fixtures::source();
    missing.files.erase("boots/43187.html");
    EXPECT_FALSE(extractCore(dir.path, 43187, missing.view()).ok());
    EXPECT_TRUE(fixtures::names(dir.path).empty());

    auto fine = fixtures::source();
    // extractCore does not create the folder it is given; it has to exist before the call.
    auto result = extractCore(dir.path / "no-such-folder", 43183, fine.view());
    EXPECT_FALSE(result.ok()) << "the temporary file cannot be created";
}

TEST(Extract, TheEmbeddedCoreFitsItsVariants) {
    auto core = launcher::embeddedCore();
    auto image = launcher::gunzip(core.compressedImage, launcher::kImageLimit);
    ASSERT_TRUE(image.ok()) << image.error().text;
    // substr throws for an offset past the end, so the test has to stop here first.
    ASSERT_LT(core.slotOffset, image->size());
    EXPECT_EQ(image->substr(core.slotOffset, 15), "<!DOCTYPE html>");
    for (unsigned port = 43183; port <= 43199; ++port) {
        auto v = core.file("boots/" + std::to_string(port) + ".html");
        ASSERT_TRUE(v.ok()) << port;
        EXPECT_EQ(v->size(), launcher::kVariantLength) << port;
    }
    EXPECT_FALSE(core.file("boots/43200.html").ok());
}
