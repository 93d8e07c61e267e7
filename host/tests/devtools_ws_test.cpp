/*
 * Tests the WebSocket client that carries commands to the browser, from single frames up to whole
 * calls. The pure functions are checked on fixed bytes; the rest dials a fake browser, which
 * records what it receives and can be scripted to misbehave. Each scripted case starts its own
 * fake, and where a connection was opened, it is dropped before that fake stops.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "browser_fixture.hpp"
#include "host/devtools_ws.hpp"

namespace {

using fake::json;
using host::devtools::Ws;

struct WebSocket : testing_browser::FakeBrowserTest {
    // A failed dial is recorded as a test failure but does not end the test; the caller gets null
    // and must assert on it before use.
    std::unique_ptr<Ws> dial(host::devtools::WsTiming timing = {}) {
        auto ws = Ws::dial(address(), "/devtools/browser/fake-browser", timing);
        EXPECT_TRUE(ws.ok()) << (ws.ok() ? "" : ws.error().text);
        return ws.ok() ? std::move(*ws) : nullptr;
    }
    std::vector<json> recorded(const char* kind) {
        std::vector<json> out;
        for (auto& r : browser->records())
            if (r["kind"] == kind) out.push_back(r);
        return out;
    }
    // The records arrive on the fake's thread; wait for them briefly.
    std::vector<json> waitFor(const char* kind, size_t count) {
        // Waits at most about 2 s, 200 rounds of 10 ms. On a timeout it returns what has arrived,
        // so the caller's own size check reports the shortfall.
        for (int i = 0; i < 200; ++i) {
            auto found = recorded(kind);
            if (found.size() >= count) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return recorded(kind);
    }
};

TEST(WebSocketAccept, MatchesTheKnownExample) {
    // This key and answer are the sample pair from the WebSocket standard.
    EXPECT_EQ(host::devtools::acceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketFrame, UsesTheShortestLengthFormAndMasksThePayload) {
    const std::string mask("\x01\x02\x03\x04", 4);
    struct Case {
        size_t length;
        std::string header;
    };
    // The lengths sit on both sides of each change of form. Up to 125 the length fits the second
    // byte, 0x80 for the mask bit plus 125 giving 0xfd. From 126 the marker 0xfe is followed by
    // two bytes, and from 65536 the marker 0xff by eight. The explicit string sizes are needed
    // because the headers contain zero bytes.
    for (const auto& c :
         {Case{0, std::string("\x81\x80", 2)}, Case{125, std::string("\x81\xfd", 2)},
          Case{126, std::string("\x81\xfe\x00\x7e", 4)}, Case{65535, std::string("\x81\xfe\xff\xff", 4)},
          Case{65536, std::string("\x81\xff\x00\x00\x00\x00\x00\x01\x00\x00", 10)}}) {
        const std::string payload(c.length, 'a');
        auto bytes = host::devtools::encodeFrame(host::devtools::kText, payload, mask);
        // The 4 is the mask, which stands between the header and the payload.
        ASSERT_EQ(bytes.size(), c.header.size() + 4 + c.length) << c.length;
        EXPECT_EQ(bytes.substr(0, c.header.size()), c.header) << c.length;
        EXPECT_EQ(bytes.substr(c.header.size(), 4), mask);
        // Applying the same mask byte again undoes the masking, so each position must give back
        // 'a'.
        for (size_t i = 0; i < c.length; ++i)
            ASSERT_EQ(char(bytes[c.header.size() + 4 + i] ^ mask[i % 4]), 'a') << c.length << " at " << i;
    }
}

TEST_F(WebSocket, SendsTheExactHandshakeWithoutOrigin) {
    startBrowser();
    auto ws = dial();
    ASSERT_TRUE(ws);
    auto handshakes = recorded("handshake");
    ASSERT_EQ(handshakes.size(), 1u);
    // The whole text has to match, so an added header such as Origin or a changed order fails.
    // Sixteen key bytes in base64 make 22 characters and "==".
    const std::regex expected("GET /devtools/browser/fake-browser HTTP/1\\.1\r\nHost: " + address() +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                              "[A-Za-z0-9+/]{22}==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_TRUE(std::regex_match(handshakes[0]["text"].get<std::string>(), expected)) << handshakes[0]["text"];
}

TEST_F(WebSocket, RefusesEveryBadHandshakeReply) {
    // A garbled reply, a wrong accept value, an error status and a closed connection all have to
    // end in the same error text.
    for (const char* mode : {"garbage", "wrongAccept", "status400", "close"}) {
        startBrowser({{"handshake", mode}});
        auto ws = Ws::dial(address(), "/devtools/browser/fake-browser");
        ASSERT_FALSE(ws.ok()) << mode;
        EXPECT_EQ(ws.error().text, "Desktop control handshake failed") << mode;
        browser->stop();
    }
}

TEST_F(WebSocket, FailsToConnectWithTheConnectionsError) {
    startBrowser();
    // The port is read while the fake still runs, then dialled once nobody listens there.
    const auto port = browser->port();
    browser->stop();
    auto ws = Ws::dial("127.0.0.1:" + std::to_string(port), "/devtools/browser/fake-browser");
    ASSERT_FALSE(ws.ok());
    EXPECT_FALSE(ws.error().text.empty());
    // A connection that never opened must not be reported as a failed handshake.
    EXPECT_NE(ws.error().text, "Desktop control handshake failed");
}

TEST_F(WebSocket, WritesEachLengthFormOnTheWire) {
    startBrowser();
    auto ws = dial();
    ASSERT_TRUE(ws);
    for (size_t n : {125u, 126u, 65535u, 65536u})
        ASSERT_TRUE(ws->frame(host::devtools::kText, std::string(n, 'x')).ok());
    auto frames = waitFor("frame", 4);
    ASSERT_EQ(frames.size(), 4u);
    // Bytes used to state the length: 125 fits the one basic byte, 126 and 65535 take two more,
    // 65536 takes eight.
    const int forms[] = {1, 2, 2, 8};
    const int lengths[] = {125, 126, 65535, 65536};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i]["lengthForm"], forms[i]) << i;
        EXPECT_EQ(frames[i]["length"], lengths[i]) << i;
        EXPECT_EQ(frames[i]["masked"], true);
        EXPECT_EQ(frames[i]["fin"], true);
        EXPECT_EQ(frames[i]["opcode"], 1);
    }
}

TEST_F(WebSocket, FindsTheReplyPastEventsPingsAndContinuations) {
    // Each script puts something between the command and its complete reply: an unrelated event, a
    // reply split into several frames, or a ping in the middle of such a reply. The last one
    // combines all three.
    for (const auto& script :
         {json{{"eventBeforeReply", true}}, json{{"pingInReply", true}, {"fragmentReply", 2}},
          json{{"fragmentReply", 4}}, json{{"eventBeforeReply", true}, {"pingInReply", true}, {"fragmentReply", 3}}}) {
        startBrowser(script);
        auto ws = dial();
        ASSERT_TRUE(ws);
        // The second call on the same connection shows that the first left nothing unread behind
        // and that ids count up from 1.
        for (int id = 1; id <= 2; ++id) {
            json result;
            auto called = ws->call("Browser.getWindowForTarget", {{"targetId", "STUDIO-TARGET"}}, &result);
            ASSERT_TRUE(called.ok()) << called.error().text << " " << script.dump();
            EXPECT_EQ(result["windowId"], 7) << script.dump();
        }
        auto commands = browser->commands();
        ASSERT_EQ(commands.size(), 2u);
        // Comparing the raw text pins the member order and the absence of white space as well as
        // the values.
        EXPECT_EQ(commands[0]["text"],
                  R"({"id":1,"method":"Browser.getWindowForTarget","params":{"targetId":"STUDIO-TARGET"}})");
        EXPECT_EQ(commands[1]["id"], 2);
        if (script.value("pingInReply", false)) {
            // Each of the two replies carried one ping, and each pong must return the payload of
            // its own ping.
            auto pongs = waitFor("pong", 2);
            ASSERT_EQ(pongs.size(), 2u);
            EXPECT_EQ(pongs[0]["payload"], "fake-ping-1");
            EXPECT_EQ(pongs[1]["payload"], "fake-ping-2");
        }
        ws.reset();
        browser->stop();
    }
}

TEST_F(WebSocket, ReportsEachBrokenReplyWithItsText) {
    struct Case {
        json script;
        std::string error;
    };
    // Frames that break the rules or a limit share one text, an ended connection reads as "EOF"
    // whether it was closed or dropped, and an error sent by the browser is passed on in its own
    // words.
    const std::vector<Case> cases = {
        {{{"oversizedFrame", true}}, "Invalid desktop response"},
        {{{"badLength", true}}, "Invalid desktop response"},
        // A message assembled from endless continuation frames is cut at the
        // message limit.
        {{{"continuationFlood", true}}, "Invalid desktop response"},
        {{{"closeOn", "Browser.getWindowBounds"}}, "EOF"},
        {{{"dropOn", "Browser.getWindowBounds"}}, "EOF"},
        {{{"commandErrors", {{"Browser.getWindowBounds", "Browser window not found"}}}}, "Browser window not found"},
    };
    for (const auto& c : cases) {
        startBrowser(c.script);
        auto ws = dial();
        ASSERT_TRUE(ws);
        json result;
        auto called = ws->call("Browser.getWindowBounds", {{"windowId", 7}}, &result);
        ASSERT_FALSE(called.ok()) << c.script.dump();
        EXPECT_EQ(called.error().text, c.error) << c.script.dump();
        ws.reset();
        browser->stop();
    }
}

// Whether the peer says nothing or never stops sending, the call ends at the
// connection's deadline.
TEST_F(WebSocket, ThePeersSilenceOrFloodEndsAtTheDeadline) {
    // The two floods keep data coming all the time, so a limit that started afresh with each frame
    // would never expire.
    for (const auto& script : {json{{"silent", true}}, json{{"garbageReplies", true}}, json{{"eventFlood", true}}}) {
        startBrowser(script);
        // The call has to end by the shorter of these two limits. The 1500 ms bound below lies
        // under the longer one, so running into that would fail the test.
        auto ws = dial({std::chrono::milliseconds(2000), std::chrono::milliseconds(400)});
        ASSERT_TRUE(ws);
        const auto start = std::chrono::steady_clock::now();
        auto called = ws->call("Browser.getWindowBounds", {{"windowId", 7}});
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(called.ok());
        EXPECT_EQ(called.error().text, "i/o timeout") << script.dump();
        EXPECT_LT(took, std::chrono::milliseconds(1500));
        ws.reset();
        browser->stop();
    }
}

}  // namespace
