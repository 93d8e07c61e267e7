// /native/discord behind the gate: decoding the page's request, the reply
// form, and the bounded wait for a relay whose client does not answer.
#include <gtest/gtest.h>

#include <thread>

#include "host/discord_endpoint.hpp"
#include "host/page_server.hpp"
#include "tests/fakes/discord/fake_discord.hpp"

namespace {

using namespace host::discord;
using namespace std::chrono_literals;
namespace bhttp = boost::beast::http;

// Builds a request that passes the gate of a site whose token is 43 times 'T'. Tests alter single
// headers or the method to make it fail.
http::Request post(const std::string& body) {
    http::Request r;
    r.method(bhttp::verb::post);
    r.target("/native/discord");
    r.version(11);
    r.set(bhttp::field::host, studio::kHost);
    r.set("Origin", studio::kOrigin);
    r.set(host::kTokenHeader, std::string(43, 'T'));
    r.body() = body;
    return r;
}

// The bullet takes three bytes in UTF-8, so 43 of them make 129 bytes and 42 make 126.
std::string threeByteText(int characters) {
    std::string out;
    for (int i = 0; i < characters; ++i) out += "\xE2\x80\xA2";  // •
    return out;
}

TEST(DiscordRequest, DecodesMembersInAnyCase) {
    // The unknown members "extra" and "large" are skipped whatever their type, at the top level
    // and inside the activity.
    auto decoded = decodePresenceRequest(
        R"({"ID":"1234567890123456","Enabled":true,"extra":[1],"ACTIVITY":{"Details":"d","sTaTe":"s","TimeStamps":{"START":17},"large":1}})");
    ASSERT_TRUE(decoded.ok()) << decoded.error().text;
    EXPECT_EQ(decoded->id, "1234567890123456");
    EXPECT_TRUE(decoded->enabled);
    ASSERT_TRUE(decoded->activity);
    EXPECT_EQ(decoded->activity->details, "d");
    EXPECT_EQ(decoded->activity->state, "s");
    EXPECT_EQ(decoded->activity->start, 17);

    // A later spelling of the same member wins; null counts as left out.
    auto later = decodePresenceRequest(R"({"id":"a","Id":"b","enabled":null,"activity":null})");
    ASSERT_TRUE(later.ok());
    EXPECT_EQ(later->id, "b");
    EXPECT_FALSE(later->enabled);
    EXPECT_FALSE(later->activity);

    // Non-ASCII letters that fold to ASCII ones (long s, Kelvin sign).
    auto folded = decodePresenceRequest("{\"activity\":{\"\xC5\xBFtate\":\"x\"}}");
    ASSERT_TRUE(folded.ok());
    EXPECT_EQ(folded->activity->state, "x");

    // An empty activity object is still an activity, unlike null, and its start time falls back to
    // 0.
    auto bare = decodePresenceRequest(R"({"activity":{}})");
    ASSERT_TRUE(bare.ok());
    ASSERT_TRUE(bare->activity);
    EXPECT_EQ(bare->activity->start, 0);
}

TEST(DiscordRequest, RefusesWhatIsNotOneWellTypedObject) {
    const std::string padding(4096, ' ');
    // Some refusals are easy to miss. 1e3 is a whole number but not written as an integer,
    // 9223372036854775808 is one above the largest 64-bit value, and \xFF is not valid UTF-8. Text
    // after the object is refused too, and the last body is ten bytes over the 4,096 limit.
    for (const std::string& body : std::vector<std::string>{
             "", " ", "not json", "{", "[]", "null", "\"text\"", "{} {}", "{\"id\":\"1\"} x",
             R"({"id":1})", R"({"enabled":"true"})", R"({"enabled":1})", R"({"activity":"x"})",
             R"({"activity":[]})", R"({"activity":{"details":5}})", R"({"activity":{"state":false}})",
             R"({"activity":{"timestamps":5}})", R"({"activity":{"timestamps":{"start":"1"}}})",
             R"({"activity":{"timestamps":{"start":1.5}}})", R"({"activity":{"timestamps":{"start":1e3}}})",
             R"({"activity":{"timestamps":{"start":9223372036854775808}}})", "{\"id\":\"\xFF\"}",
             "{\"id\":\"1\"}" + padding,
         }) {
        auto decoded = decodePresenceRequest(body);
        ASSERT_FALSE(decoded.ok()) << body.substr(0, 60);
        EXPECT_EQ(decoded.error().text, kInvalidRequest);
    }
    // The object itself is ten bytes long, so dropping ten from the padding gives 4,096 in total.
    auto largest = decodePresenceRequest("{\"id\":\"1\"}" + padding.substr(10));
    EXPECT_TRUE(largest.ok()) << "4,096 bytes are allowed";
    // The smallest 64-bit value must survive whole, although its digits without the sign would not
    // fit a signed integer.
    auto extremes = decodePresenceRequest(R"({"activity":{"timestamps":{"start":-9223372036854775808}}})");
    ASSERT_TRUE(extremes.ok());
    EXPECT_EQ(extremes->activity->start, INT64_MIN);
}

TEST(DiscordReply, ErrorThenOkAndALineFeed) {
    // Quotes inside the message are escaped while the angle brackets stay as they are.
    EXPECT_EQ(replyBody(Status{}), "{\"ok\":true}\n");
    EXPECT_EQ(replyBody(Error{"Discord rejected activity: <\"x\">"}),
              "{\"error\":\"Discord rejected activity: <\\\"x\\\">\",\"ok\":false}\n");
}

// The endpoint in front of a relay whose pipe is the fake client, opened
// without the system's pipe names so these cases need no pipe at all.
class DiscordEndpointTest : public ::testing::Test {
protected:
    // The fake client has to be started first, because the relay reaches it by the same name. The
    // relay gets a function that opens a stream, not a stream, so it can connect again after a
    // pipe has closed.
    void SetUp() override {
        auto started = fake::FakeDiscord::start("endpoint-discord");
        ASSERT_TRUE(started.ok()) << started.error().text;
        client = std::move(*started);
        relay = std::make_shared<DiscordRelay>(
            []() -> Result<std::unique_ptr<IpcStream>> {
                auto pipe = platform::connectLocalPipe("endpoint-discord");
                // Whatever the reason for the failed connection, the relay is given the one error
                // that asks for Discord to be opened.
                if (pipe.failed()) return Error{kOpenDiscordFirst};
                // A thin adapter: it owns the pipe and passes reads and writes straight through,
                // partial results included.
                struct Stream : IpcStream {
                    explicit Stream(platform::LocalPipe p) : pipe(std::move(p)) {}
                    Result<std::size_t> readSome(char* d, std::size_t n) override { return pipe.read(d, n); }
                    Result<std::size_t> writeSome(const char* d, std::size_t n) override { return pipe.write(d, n); }
                    platform::LocalPipe pipe;
                };
                return std::unique_ptr<IpcStream>(std::make_unique<Stream>(std::move(*pipe)));
            });
        handler = makeDiscordEndpoint(relay, kWait);
    }

    // Calls the handler directly and not through route, so no gate or security header plays a part
    // in these tests.
    http::Response send(const std::string& body) { return handler(post(body)); }

    // The first update of each case is under way once the client has its
    // handshake; only then may later requests find the relay busy.
    void waitForHandshake() {
        EXPECT_TRUE(client->waitUntil([](const std::vector<fake::ReceivedFrame>& frames, int, bool) {
            return !frames.empty();
        }));
    }

    // Long enough that a loaded machine still starts the update in time,
    // short against the busy replies, which must come at once.
    static constexpr auto kWait = 1500ms;

    // Members are destroyed in reverse order, so the handler and the fixture's share of the relay
    // go before the fake client.
    std::unique_ptr<fake::FakeDiscord> client;
    std::shared_ptr<DiscordRelay> relay;
    http::Handler handler;
};

const std::string kEnable = R"({"id":"1234567890123456","enabled":true,"activity":{"details":"Squats · Legs","state":"0/4 sets · 0% complete","timestamps":{"start":1760000000}}})";

TEST_F(DiscordEndpointTest, RepliesWithJsonAndALineFeed) {
    auto ok = send(kEnable);
    EXPECT_EQ(ok.result_int(), 200);
    EXPECT_EQ(ok[bhttp::field::content_type], "application/json");
    EXPECT_EQ(ok.body(), "{\"ok\":true}\n");

    // A well-formed request that is turned down still gets status 200, with the reason in the JSON
    // body. Only a request that breaks the form or a text limit gets a plain-text 400.
    auto refused = send(R"({"id":"123","enabled":true})");
    EXPECT_EQ(refused.result_int(), 200);
    EXPECT_EQ(refused.body(), "{\"error\":\"Invalid Application ID\",\"ok\":false}\n");

    auto bad = send("{");
    EXPECT_EQ(bad.result_int(), 400);
    EXPECT_EQ(bad[bhttp::field::content_type], "text/plain; charset=utf-8");
    EXPECT_EQ(bad.body(), "Invalid request\n");
}

TEST_F(DiscordEndpointTest, TextLimitsCountBytes) {
    // The text is pasted in unescaped, so it must not contain quotes or backslashes.
    auto request = [](const std::string& member, const std::string& text) {
        return R"({"id":"1234567890123456","enabled":true,"activity":{")" + member + R"(":")" + text + R"("}})";
    };
    // The upper-case spelling shows that the limit follows the decoded member and not the name as
    // written.
    for (const char* member : {"details", "state", "STATE"}) {
        auto over = send(request(member, threeByteText(43)));  // 129 bytes
        EXPECT_EQ(over.result_int(), 400) << member;
        EXPECT_EQ(over.body(), "Invalid activity\n");
        auto at = send(request(member, threeByteText(42) + "ab"));  // 128 bytes
        EXPECT_EQ(at.body(), "{\"ok\":true}\n") << member;
    }
    // The limit holds for a disabling request too, before anything is sent.
    auto disabling = send(R"({"enabled":false,"activity":{"details":")" + std::string(129, 'x') + R"("}})");
    EXPECT_EQ(disabling.body(), "Invalid activity\n");
}

TEST_F(DiscordEndpointTest, SilentClientGetsTheWaitReplyThenBusyUntilItAnswers) {
    client->queue({});  // READY never comes
    // This call blocks for the whole of kWait and then gives up, but the update itself goes on in
    // the relay and keeps it busy.
    auto first = send(kEnable);
    EXPECT_EQ(first.body(), "{\"error\":\"Discord did not respond; check the desktop client\",\"ok\":false}\n");
    waitForHandshake();
    // A disabling request is refused like an enabling one while the relay is occupied. The bound
    // works out at 1500 - 500 = 1000 ms, well short of a second full wait.
    for (const std::string& body : {kEnable, std::string(R"({"enabled":false})"), kEnable}) {
        const auto start = std::chrono::steady_clock::now();
        auto busy = send(body);
        EXPECT_EQ(busy.body(), "{\"error\":\"Discord is still responding to a previous request\",\"ok\":false}\n");
        EXPECT_LT(std::chrono::steady_clock::now() - start, kWait - 500ms) << "refused at once, not after the wait";
    }

    fake::Action ready;
    ready.kind = fake::Action::Ready;
    client->act({ready});  // the late READY lets the stalled update finish
    std::string body;
    // The stalled update ends at some moment after READY arrives, so the request is repeated, with
    // up to 5 s of pauses in all, until one gets through.
    for (int i = 0; i < 250; ++i) {
        body = send(kEnable).body();
        if (body == "{\"ok\":true}\n") break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(body, "{\"ok\":true}\n");
}

TEST_F(DiscordEndpointTest, SilentClientThatClosesFreesTheRelay) {
    fake::Action ready;
    ready.kind = fake::Action::Ready;
    // The queued entries answer the frames in turn: the handshake gets READY, the activity that
    // follows gets nothing. The update therefore stalls one step later than in the test above.
    client->queue({ready});
    client->queue({});
    EXPECT_EQ(send(kEnable).body(), "{\"error\":\"Discord did not respond; check the desktop client\",\"ok\":false}\n");
    // Two frames mean that both the handshake and the activity have arrived. Hanging up sooner
    // could break off the handshake and test something else.
    ASSERT_TRUE(client->waitUntil([](const std::vector<fake::ReceivedFrame>& frames, int, bool) { return frames.size() == 2; }));
    fake::Action hangup;
    hangup.kind = fake::Action::Hangup;
    client->act({hangup});
    std::string body;
    // The loop stops at the first reply that is not the busy one, so any other error reaches the
    // check below and fails it instead of being retried away.
    for (int i = 0; i < 250; ++i) {
        body = send(kEnable).body();
        if (body != "{\"error\":\"Discord is still responding to a previous request\",\"ok\":false}\n") break;
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(body, "{\"ok\":true}\n") << "the next update opens a fresh pipe";
    // One connection is the pipe that was hung up, the other was opened for the update that
    // succeeded.
    EXPECT_EQ(client->connections(), 2);
}

TEST(DiscordRoute, GateComesBeforeTheBody) {
    host::PageSite site;
    site.token = std::string(43, 'T');
    int calls = 0;
    // Counting the calls proves that the gate stopped a request before the handler, which the
    // reply alone would not show.
    site.endpoints.discord = [&](const http::Request& r) {
        ++calls;
        return makeDiscordEndpoint(std::make_shared<DiscordRelay>())(r);
    };
    // The body is malformed on purpose: had it been decoded, the reply would be "Invalid request"
    // and not "Forbidden".
    auto wrongToken = post("{");
    wrongToken.set(host::kTokenHeader, std::string(43, 'U'));
    auto get = post("{");
    get.method(bhttp::verb::get);
    // One request fails on its token alone and the other on its method alone, as everything else
    // in them would pass.
    for (auto* r : {&wrongToken, &get}) {
        auto reply = host::route(site, *r);
        EXPECT_EQ(reply.result_int(), 403);
        EXPECT_EQ(reply.body(), "Forbidden\n");
    }
    EXPECT_EQ(calls, 0);
    // With nothing altered the same body does reach the handler, whose complaint comes back with
    // the security headers that route adds.
    auto passed = host::route(site, post("{"));
    EXPECT_EQ(passed.body(), "Invalid request\n");
    EXPECT_EQ(passed["Referrer-Policy"], "no-referrer");
}

}  // namespace
