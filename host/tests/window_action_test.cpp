/*
 * Exercises the window actions at three levels: the body decoder, the HTTP endpoint with its reply
 * text, and the DevTools exchange with a fake browser. The first three tests need no browser and
 * call the functions directly. The fixture tests script the fake's behaviour in startBrowser(),
 * run actions through a WindowControl on the fixture's profile, then compare the outcome with the
 * commands the fake recorded. The script and any change to the timing must come before the control
 * is made, since it keeps its own copy of the timing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "browser_fixture.hpp"
#include "host/desktop_host.hpp"
#include "host/window_action.hpp"

namespace {

using fake::json;
using host::WindowControl;

// Builds the request in memory, so the handler can be called without a socket; version 11 is
// HTTP/1.1 in Beast's numbering.
http::Request windowRequest(const std::string& body) {
    http::Request r;
    r.method(boost::beast::http::verb::post);
    r.target("/native/window");
    r.version(11);
    r.body() = body;
    return r;
}

TEST(WindowRequest, DecodesOneObjectWithTheActionInAnyCase) {
    struct Case {
        std::string body;
        std::optional<std::string> action;
    };
    // More blanks than the 1024-byte decoding limit, so an object placed after them is cut off
    // completely.
    const std::string pad(2000, ' ');
    // The last two cases sit on either side of the limit. The opening text is 17 bytes and the
    // ending 6, so filling with 1024 - 17 - 6 blanks gives a body of exactly 1024 bytes, which
    // decodes. One more blank pushes the closing brace to byte 1025, and the object is left
    // unterminated.
    const std::vector<Case> cases = {
        {R"({"action":"status"})", "status"},
        {R"({"Action":"enter"})", "enter"},
        {R"( {"ACTION" : "exit", "other": [1, {"x": null}]} )", "exit"},
        {R"({"action":"ENTER"})", "ENTER"},
        {R"({"action":"status"} trailing garbage {)", "status"},
        {R"({"action":"status"}{"action":"enter"})", "status"},
        {pad + R"({"action":"status"})", std::nullopt},
        {"", std::nullopt},
        {"null", std::nullopt},
        {"[]", std::nullopt},
        {R"("status")", std::nullopt},
        {R"({"action":1})", std::nullopt},
        {R"({"action":null})", std::nullopt},
        {R"({"state":"status"})", std::nullopt},
        {R"({"action":"status")", std::nullopt},
        {"{\"action\":\"status\"\x01}", std::nullopt},
        {std::string(R"({"action":"exit",)") + std::string(1024 - 17 - 6, ' ') + R"("x":1})", "exit"},
        {std::string(R"({"action":"exit",)") + std::string(1024 - 17 - 5, ' ') + R"("x":1})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto action = host::requestedAction(c.body);
        // The text is cut to 80 characters because padded bodies would flood the message; the byte
        // count still tells the boundary cases apart.
        EXPECT_EQ(action, c.action) << c.body.substr(0, 80) << " (" << c.body.size() << " bytes)";
    }
}

TEST(WindowEndpoint, AnswersWhileStartingAndRefusesBadBodies) {
    // useBrowserWindow() is never called on this control, so valid actions get the fixed starting
    // reply and no browser is needed.
    auto handler = host::windowEndpoint(std::make_shared<WindowControl>(testing_browser::freshDir("kv-window-")));
    auto reply = handler(windowRequest(R"({"action":"status"})"));
    // A failed action is still a 200; the failure shows in the body's "ok" and "error" members.
    EXPECT_EQ(reply.result_int(), 200);
    EXPECT_EQ(reply[boost::beast::http::field::content_type], "application/json");
    EXPECT_EQ(reply.body(),
              R"({"action":"status","error":"Desktop window is still starting","ok":false,"state":"normal"})"
              "\n");

    // Member names match in any case but the action itself must be lower case, so "ENTER" is
    // decoded and then refused. "close" is refused the same way, while the last two bodies already
    // fail in decoding.
    const std::vector<std::string> bad = {R"({"action":"ENTER"})", R"({"action":"close"})",
                                          std::string(2000, ' ') + R"({"action":"enter"})", "not json"};
    for (const auto& body : bad) {
        auto refused = handler(windowRequest(body));
        EXPECT_EQ(refused.result_int(), 400) << body.substr(0, 40);
        EXPECT_EQ(refused.body(), "Invalid action\n");
        EXPECT_EQ(refused[boost::beast::http::field::content_type], "text/plain; charset=utf-8");
    }
    EXPECT_EQ(handler(windowRequest(R"({"Action":"exit"})")).result_int(), 200);
}

TEST(WindowReply, ListsItsMembersInOrderAndErrorOnlyOnFailure) {
    EXPECT_EQ(host::windowReply("status", {"fullscreen", {}}),
              "{\"action\":\"status\",\"ok\":true,\"state\":\"fullscreen\"}\n");
    // An unread state is written as an empty string, not left out, so a reader finds the "state"
    // member in failures too.
    EXPECT_EQ(host::windowReply("enter", {"", Error{"Studio window not ready"}}),
              "{\"action\":\"enter\",\"error\":\"Studio window not ready\",\"ok\":false,\"state\":\"\"}\n");
}

struct WindowActions : testing_browser::FakeBrowserTest {
    // Twelve polls of 20 ms allow about 240 ms for a state change, which keeps the give-up test
    // short; tests with slower changes must raise the interval.
    host::WindowTiming timing{{}, std::chrono::milliseconds(20), 12};

    // Makes a control already switched to the browser window. It copies timing at this moment, so
    // later changes to the fixture's field have no effect on it.
    std::shared_ptr<WindowControl> control() {
        auto c = std::make_shared<WindowControl>(profile, timing);
        c->useBrowserWindow();
        return c;
    }
    std::vector<std::string> methods() {
        std::vector<std::string> out;
        for (auto& c : browser->commands()) out.push_back(c["method"]);
        return out;
    }
};

const std::string kForTarget = "Browser.getWindowForTarget";
const std::string kGetBounds = "Browser.getWindowBounds";
const std::string kSetBounds = "Browser.setWindowBounds";

// The command list matters as much as the state: a window already in the wanted state must cost
// two commands and no setWindowBounds. "maximized" with "exit" is such a case, because exit acts
// on fullscreen alone.
TEST_F(WindowActions, ReadAndChangeTheStateOnlyWhenNeeded) {
    struct Case {
        std::string initial;
        std::string action;
        std::string state;
        std::vector<std::string> sent;
    };
    const std::vector<Case> cases = {
        {"fullscreen", "status", "fullscreen", {kForTarget, kGetBounds}},
        {"normal", "status", "normal", {kForTarget, kGetBounds}},
        {"fullscreen", "enter", "fullscreen", {kForTarget, kGetBounds}},
        {"maximized", "exit", "maximized", {kForTarget, kGetBounds}},
        {"normal", "exit", "normal", {kForTarget, kGetBounds}},
        {"normal", "enter", "fullscreen", {kForTarget, kGetBounds, kSetBounds, kGetBounds}},
        {"maximized", "enter", "fullscreen", {kForTarget, kGetBounds, kSetBounds, kGetBounds}},
        {"fullscreen", "exit", "normal", {kForTarget, kGetBounds, kSetBounds, kGetBounds}},
    };
    for (const auto& c : cases) {
        startBrowser({{"windowState", c.initial}});
        auto outcome = control()->windowAction(c.action);
        // The streamed error text is evaluated when the check fails, so error() is not asked of a
        // successful status.
        EXPECT_TRUE(outcome.error.ok()) << c.initial << " " << c.action << ": " << outcome.error.error().text;
        EXPECT_EQ(outcome.state, c.state) << c.initial << " " << c.action;
        EXPECT_EQ(methods(), c.sent) << c.initial << " " << c.action;
        // Each case scripts its own initial state, so the fake is stopped before the next one
        // starts.
        browser->stop();
    }
}

TEST_F(WindowActions, SendsTheCommandsWithConsecutiveIdsAndOrderedParams) {
    // With polls 20 ms apart, a change delayed by 70 ms is missed by the first polls, which makes
    // the action repeat its read.
    startBrowser({{"applyDelayMs", 70}});
    auto outcome = control()->windowAction("enter");
    ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text;
    EXPECT_EQ(outcome.state, "fullscreen");
    auto commands = browser->commands();
    // Three commands lead up to the change, so five mean at least two polls. The assertion also
    // guards the fixed indexes below.
    ASSERT_GE(commands.size(), 5u);  // the change shows after a few polls
    // The raw text is compared, not the parsed value, so member order and spacing are part of what
    // is checked.
    EXPECT_EQ(commands[0]["text"],
              R"({"id":1,"method":"Browser.getWindowForTarget","params":{"targetId":"STUDIO-TARGET"}})");
    EXPECT_EQ(commands[1]["text"], R"({"id":2,"method":"Browser.getWindowBounds","params":{"windowId":7}})");
    EXPECT_EQ(
        commands[2]["text"],
        R"({"id":3,"method":"Browser.setWindowBounds","params":{"bounds":{"windowState":"fullscreen"},"windowId":7}})");
    // Ids start at 1 and indexes at 0, so the first poll, at index 3, carries id 4.
    for (size_t i = 3; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i]["id"], int(i + 1));
        EXPECT_EQ(commands[i]["method"], kGetBounds);
    }
}

TEST_F(WindowActions, GivesUpAfterTwelvePolls) {
    startBrowser({{"refuseStateChange", true}});
    auto outcome = control()->windowAction("enter");
    ASSERT_FALSE(outcome.error.ok());
    EXPECT_EQ(outcome.error.error().text, "Window did not change to requested state");
    EXPECT_EQ(outcome.state, "normal");
    // Target lookup, first read and change request make three commands; the twelve polls bring the
    // total to 15.
    EXPECT_EQ(browser->commands().size(), 3u + 12u);
}

TEST_F(WindowActions, ReportTheFailingStepsText) {
    struct Case {
        json script;
        std::string action;
        std::string error;
        std::string state;
    };
    // The expected state shows how far the action got. It is empty when the failure came before
    // the first state was read, and holds that first reading when setWindowBounds itself failed,
    // as with "maximized" and "normal" here.
    const std::vector<Case> cases = {
        {{{"targets", json::array({{{"id", "X"}, {"type", "page"}, {"url", "about:blank"}}})}},
         "status",
         "Studio window not ready",
         ""},
        {{{"portFileText", "{port}"}}, "status", "Browser starting", ""},
        {{{"handshake", "wrongAccept"}}, "status", "Desktop control handshake failed", ""},
        {{{"commandErrors", {{kForTarget, "No web contents for the given target id"}}}},
         "enter",
         "No web contents for the given target id",
         ""},
        {{{"commandErrors", {{kSetBounds, "Browser window not found"}}}, {"windowState", "maximized"}},
         "enter",
         "Browser window not found",
         "maximized"},
        {{{"closeOn", kSetBounds}}, "enter", "EOF", "normal"},
        {{{"oversizedFrame", true}}, "status", "Invalid desktop response", ""},
    };
    for (const auto& c : cases) {
        startBrowser(c.script);
        auto outcome = control()->windowAction(c.action);
        ASSERT_FALSE(outcome.error.ok()) << c.script.dump();
        EXPECT_EQ(outcome.error.error().text, c.error) << c.script.dump();
        EXPECT_EQ(outcome.state, c.state) << c.script.dump();
        browser->stop();
    }
}

TEST_F(WindowActions, WaitForTheActionInProgress) {
    startBrowser({{"applyDelayMs", 300}});
    // The change takes 300 ms, longer than the fixture's 240 ms of polling. Twelve polls of 100 ms
    // leave 1.2 s, enough for the enter action to succeed.
    timing.pollInterval = std::chrono::milliseconds(100);
    // Both threads must share one control, because the lock that queues actions belongs to the
    // object.
    auto windows = control();
    // The async policy starts a thread at once; a deferred task would not run until get(), and the
    // loop below would wait in vain.
    auto enter = std::async(std::launch::async, [&] { return windows->windowAction("enter"); });
    // The status request goes once the enter action has asked for the change.
    for (int i = 0; i < 500 && std::ranges::count(methods(), kSetBounds) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above ends after about 5 s even if the change request never arrives, so a broken
    // enter action fails the test and does not hang it.
    auto status = std::async(std::launch::async, [&] { return windows->windowAction("status"); });
    auto entered = enter.get();
    ASSERT_TRUE(entered.error.ok()) << entered.error.error().text;
    auto reported = status.get();
    ASSERT_TRUE(reported.error.ok()) << reported.error.error().text;
    // The status read came after the change had been seen.
    EXPECT_EQ(reported.state, "fullscreen");
    auto sent = methods();
    // Four commands is the least an enter action with a change can send, and the status adds two.
    // This also makes the end() - 2 below valid.
    ASSERT_GE(sent.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()), (std::vector<std::string>{kForTarget, kGetBounds}));
    // Finding the change request third shows that no status command slipped in between the first
    // two of the enter action.
    EXPECT_EQ(sent[2], kSetBounds);
}

TEST_F(WindowActions, DesktopIntegrationSwitchesToTheBrowserWindow) {
    startBrowser({{"windowState", "maximized"}});
    // Built without control(), which would already have switched it to the browser window.
    auto windows = std::make_shared<WindowControl>(profile, timing);
    EXPECT_EQ(windows->windowAction("status").error.error().text, "Desktop window is still starting");
    host::startDesktopHost(0, windows);
    host::WindowOutcome outcome;
    // The switch may happen after startDesktopHost() returns, so the status is retried up to 100
    // times with 20 ms between tries, about 2 s of waiting.
    for (int i = 0; i < 100; ++i) {
        outcome = windows->windowAction("status");
        if (outcome.error.ok()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(outcome.error.ok()) << outcome.error.error().text;
    // "maximized" can't come from the fixed reply, whose state is "normal", so it proves the
    // browser was asked.
    EXPECT_EQ(outcome.state, "maximized");
}

}  // namespace
