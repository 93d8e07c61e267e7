/*
 * Checks the path from a profile folder to the studio window's debugging target: reading the port
 * file, recognising the studio's URL and choosing from the browser's target list. The port file
 * cases write the file by hand and need no browser. The list cases run findTarget against a
 * scripted fake, including replies that are slow, endless, oversized or not JSON.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "browser_fixture.hpp"
#include "common/studio.hpp"
#include "host/devtools_http.hpp"
#include "host/devtools_target.hpp"

namespace {

using fake::json;
using testing_browser::FakeBrowserTest;

void writePortFile(const platform::Path& dir, const std::string& text) {
    // Binary mode keeps "\r\n" as written on each platform. The temporary stream closes at the end
    // of the statement, so the file is complete before anything reads it.
    std::ofstream(std::filesystem::path(dir.utf8()) / host::devtools::kPortFileName, std::ios::binary) << text;
}

struct DebugInfo : FakeBrowserTest {};

TEST_F(DebugInfo, ReadsPortAndPathFromTheTrimmedLines) {
    // Spaces, the carriage return and the extra blank line must all fall away, leaving a bare port
    // and path.
    writePortFile(profile, "  9222 \r\n /devtools/browser/abc \n\n");
    auto info = host::devtools::debugInfo(profile);
    ASSERT_TRUE(info.ok()) << info.error().text;
    EXPECT_EQ(info->address, "127.0.0.1:9222");
    EXPECT_EQ(info->browserPath, "/devtools/browser/abc");
}

TEST_F(DebugInfo, FailsWithTheTextOfEachFault) {
    // Nothing has been written to the fresh folder yet. The text for a missing file is not pinned,
    // only that there is one.
    auto missing = host::devtools::debugInfo(profile);
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().text.empty());

    struct Case {
        const char* content;
        const char* error;
    };
    // The first three contents hold fewer than two usable lines, which reads as a browser still
    // starting up; blank lines around "9222" do not count as a second line. The others have both
    // lines but a port that is no number, one above the 65535 maximum, or negative. Each write
    // replaces the previous content.
    for (auto c :
         {Case{"9222", "Browser starting"}, Case{"\n\n 9222 \n\n", "Browser starting"}, Case{"", "Browser starting"},
          Case{"abc\n/devtools/browser/x", "address 127.0.0.1:abc: invalid port"},
          Case{"65536\n/devtools/browser/x", "address 127.0.0.1:65536: invalid port"},
          Case{"-1\n/devtools/browser/x", "address 127.0.0.1:-1: invalid port"}}) {
        writePortFile(profile, c.content);
        auto info = host::devtools::debugInfo(profile);
        ASSERT_FALSE(info.ok()) << c.content;
        EXPECT_EQ(info.error().text, c.error) << c.content;
    }
}

TEST(StudioUrl, OnlyTheRootOrTheRootWithAFragment) {
    struct Case {
        std::string url;
        bool studio;
    };
    const std::string address = studio::kAddress;
    const std::string origin = studio::kOrigin;
    const std::string port = std::to_string(studio::kPort);
    // A plain prefix match would not pass these cases: a query or a file name after the address is
    // refused while a fragment, even an empty one, is accepted. The origin followed by "0/" only
    // lengthens the port, so it names a different server.
    for (const auto& c :
         {Case{address, true}, Case{address + "#x", true}, Case{address + "#", true}, Case{address + "?x=1", false},
          Case{origin, false}, Case{address + "index.html", false}, Case{"http://localhost:" + port + "/", false},
          Case{std::string("https://") + studio::kHost + "/", false}, Case{origin + "0/", false}, Case{"", false}}) {
        EXPECT_EQ(host::devtools::isStudioUrl(c.url), c.studio) << c.url;
    }
}

struct FindTarget : FakeBrowserTest {};

TEST_F(FindTarget, TakesTheFirstPageAtTheStudioAddress) {
    const std::string studio = studio::kAddress;
    struct Case {
        json targets;
        std::string id;  // empty: not ready
    };
    // Type and URL must both fit, so a service worker or iframe at the studio address does not
    // count. With two fitting pages the earlier in the list wins, B before C. Entries that are not
    // objects, such as 42 and null, are skipped without spoiling the rest, and unknown members are
    // ignored.
    const std::vector<Case> cases = {
        {json::array({{{"id", "A"}, {"type", "page"}, {"url", studio}}}), "A"},
        {json::array({{{"id", "A"}, {"type", "page"}, {"url", studio + "#settings"}}}), "A"},
        {json::array({{{"id", "A"}, {"type", "page"}, {"url", studio + "?x=1"}}}), ""},
        {json::array({{{"id", "A"}, {"type", "page"}, {"url", studio::kOrigin}}}), ""},
        {json::array({{{"id", "W"}, {"type", "service_worker"}, {"url", studio}},
                      {{"id", "I"}, {"type", "iframe"}, {"url", studio}}}),
         ""},
        {json::array({{{"id", "O"}, {"type", "page"}, {"url", "about:blank"}},
                      {{"id", "B"}, {"type", "page"}, {"url", studio + "#a"}},
                      {{"id", "C"}, {"type", "page"}, {"url", studio}}}),
         "B"},
        {json::array({42, nullptr, {{"id", "D"}, {"type", "page"}, {"url", studio}, {"extra", {1, 2}}}}), "D"},
        {json::array(), ""},
    };
    // One fake serves all the cases; setTargets swaps the list between lookups, so each findTarget
    // call has to fetch it anew.
    auto& fake = startBrowser();
    for (const auto& c : cases) {
        fake.setTargets(c.targets);
        auto target = host::devtools::findTarget(profile);
        if (c.id.empty()) {
            ASSERT_FALSE(target.ok()) << c.targets.dump();
            EXPECT_EQ(target.error().text, "Studio window not ready") << c.targets.dump();
        } else {
            ASSERT_TRUE(target.ok()) << target.error().text << " " << c.targets.dump();
            EXPECT_EQ(target->id, c.id);
            EXPECT_EQ(target->endpoint.address, address());
            EXPECT_EQ(target->endpoint.browserPath, "/devtools/browser/fake-browser");
        }
    }
}

TEST_F(FindTarget, ReportsTheListRequestsFailure) {
    // The status decides: the body is not JSON either, yet the error names the 404 and not a parse
    // failure.
    startBrowser({{"listStatus", 404}, {"listBody", "no such page"}});
    auto target = host::devtools::findTarget(profile);
    ASSERT_FALSE(target.ok());
    EXPECT_EQ(target.error().text, "HTTP 404");
}

TEST_F(FindTarget, RejectsAListThatIsNotJson) {
    startBrowser({{"listBody", "<html>"}});
    auto target = host::devtools::findTarget(profile);
    ASSERT_FALSE(target.ok());
    // Only this fragment is compared, because the rest of the message is the JSON library's own
    // wording.
    EXPECT_NE(target.error().text.find("parse error"), std::string::npos) << target.error().text;
}

TEST_F(FindTarget, FailsWhenNothingListensOnThePort) {
    startBrowser();
    browser->stop();
    auto target = host::devtools::findTarget(profile);
    ASSERT_FALSE(target.ok());
    EXPECT_FALSE(target.error().text.empty());
}

TEST_F(FindTarget, GivesUpOnASlowListAfterTwoSeconds) {
    // The reply is due after 4000 ms. The lower bound below shows that the limit is not cut short,
    // and the upper one, 3500 ms, lies before the reply, so the call cannot pass by simply waiting
    // for it.
    startBrowser({{"listDelayMs", 4000}});
    const auto start = std::chrono::steady_clock::now();
    auto target = host::devtools::findTarget(profile);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(target.ok());
    EXPECT_EQ(target.error().text, "i/o timeout");
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(3500));
}

TEST_F(FindTarget, GivesUpOnAChunkHeaderThatNeverEnds) {
    startBrowser({{"listChunkFlood", true}});
    const auto start = std::chrono::steady_clock::now();
    auto target = host::devtools::findTarget(profile);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(target.ok());
    // This text separates the size bound from the time limit, which would read "i/o timeout". The
    // call must fail because the header grew too long, not because time ran out.
    EXPECT_EQ(target.error().text, "buffer overflow");
    EXPECT_LT(took, std::chrono::milliseconds(2500));
}

TEST_F(FindTarget, ReadsNoMoreThanTwoMebibytesOfTheList) {
    // Two mebibytes take more than the 2 s request limit under wine on a busy
    // machine; this test is about size alone.
    const std::chrono::seconds slowMachine(30);
    // A valid list padded with white space to just over the cut-off: the
    // closing bracket lies beyond what is read, so the list cannot decode.
    const std::string entry = json{{"id", "A"}, {"type", "page"}, {"url", studio::kAddress}}.dump();
    // The brackets and the entry come on top of a full cut-off of spaces, so the body is
    // entry.size() + 2 bytes too long.
    std::string body = "[" + entry + std::string(host::devtools::kReplyCutoff, ' ') + "]";
    startBrowser({{"listBody", body}});
    EXPECT_FALSE(host::devtools::findTarget(profile, slowMachine).ok());

    // Taking off the entry and the two brackets makes the body exactly kReplyCutoff bytes, the
    // largest that must still decode.
    body = "[" + entry + std::string(host::devtools::kReplyCutoff - entry.size() - 2, ' ') + "]";
    // The old fake is stopped before another starts in the same profile folder.
    browser->stop();
    startBrowser({{"listBody", body}});
    auto target = host::devtools::findTarget(profile, slowMachine);
    ASSERT_TRUE(target.ok()) << target.error().text;
    EXPECT_EQ(target->id, "A");
}

}  // namespace
