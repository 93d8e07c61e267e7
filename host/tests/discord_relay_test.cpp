// The relay against the fake Discord client over the system's real local
// pipe (a Unix socket on Linux, a named pipe on Windows).
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "common/platform/local_pipe.hpp"
#include "common/platform/system.hpp"
#include "common/encoding.hpp"
#include "host/discord_relay.hpp"
#include "tests/fakes/discord/fake_discord.hpp"

namespace {

using namespace host::discord;
using namespace std::chrono_literals;
using fake::Action;
using fake::FakeDiscord;
using Frames = std::vector<fake::ReceivedFrame>;

const std::string kId = "1234567890123456";
const std::string kOtherId = "9876543210987654321";

// Every pipe this test program makes carries a private prefix, so a real
// client on the same machine is never seen.
class PrivatePipes : public ::testing::Environment {
public:
    // Runs once, before the first test. Six random bytes give 12 hex digits, so two runs at the
    // same time get different pipe names; if no random bytes can be had, a constant takes their
    // place and the tests still run.
    void SetUp() override {
        auto random = platform::randomBytes(6);
        platform::setLocalPipePrefix("kv-test-" + encoding::hex(random.ok() ? *random : "fixed") + "-");
    }
};
// The initialiser registers the environment before main starts the tests. GoogleTest takes
// ownership of the object, so it must not be deleted here.
const auto* const privatePipes = ::testing::AddGlobalTestEnvironment(new PrivatePipes);

// Sets just the kind and the text; tests that need a count or a length assign it on the returned
// action.
Action act(Action::Kind kind, std::string text = {}) {
    Action a;
    a.kind = kind;
    a.text = std::move(text);
    return a;
}

Activity workout() {
    Activity a;
    a.details = "Push-ups \xC2\xB7 Strength";
    a.state = "3/12 sets \xC2\xB7 25% complete";
    a.start = 1760000000;
    return a;
}

// Each test gets a new fake on the first pipe name and a relay with nothing open. Members are
// destroyed in reverse order, so the relay goes before the client it may still be connected to.
class DiscordRelayTest : public ::testing::Test {
protected:
    void SetUp() override { client = startFake("discord-ipc-0"); }

    // Records a failure and returns null when the fake can't start. ADD_FAILURE is used because
    // the fatal ASSERT macros work only in functions that return void.
    static std::unique_ptr<FakeDiscord> startFake(const std::string& name) {
        auto started = FakeDiscord::start(name);
        if (started.failed()) ADD_FAILURE() << started.error().text;
        return started.ok() ? std::move(*started) : nullptr;
    }

    // Frames of one opcode, in order.
    std::vector<fake::ReceivedFrame> framesOf(std::uint32_t opcode) const {
        std::vector<fake::ReceivedFrame> out;
        for (auto& f : client->received())
            if (f.opcode == opcode) out.push_back(f);
        return out;
    }

    // The fake learns of a closed pipe on its own side, possibly after discordUpdate has returned,
    // so tests wait for the state to change instead of checking it once.
    bool waitDisconnected() {
        return client->waitUntil([](const Frames&, int, bool connected) { return !connected; });
    }

    std::unique_ptr<FakeDiscord> client;
    DiscordRelay relay;
};

TEST_F(DiscordRelayTest, FirstUpdateHandshakesThenSendsTheActivity) {
    ASSERT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
    // No waiting is needed: a successful update has already seen READY and the ack, so the fake
    // must have received both frames by now.
    auto frames = client->received();
    ASSERT_EQ(frames.size(), 2u);

    const std::string handshake = R"({"client_id":"1234567890123456","v":1})";
    // The handshake is 38 bytes, so its length fits in one char and the other three length bytes
    // are zero.
    EXPECT_EQ(frames[0].bytes, std::string("\x00\x00\x00\x00", 4) + char(handshake.size()) + std::string(3, '\0') + handshake);

    std::smatch nonce;
    ASSERT_TRUE(std::regex_search(frames[1].payload, nonce, std::regex("\"nonce\":\"(lumaret-[0-9]+)\"")));
    const std::string activity = "{\"args\":{\"activity\":{\"details\":\"Push-ups \xC2\xB7 Strength\","
                                 "\"state\":\"3/12 sets \xC2\xB7 25% complete\",\"timestamps\":{\"start\":1760000000}},"
                                 "\"pid\":" +
                                 std::to_string(platform::currentProcessId()) +
                                 "},\"cmd\":\"SET_ACTIVITY\",\"nonce\":\"" + nonce[1].str() + "\"}";
    // Compares raw bytes, header included. The nonce and the process id vary from run to run, so
    // the expected text is put together from the captured nonce and the current process id.
    EXPECT_EQ(frames[1].bytes, encodeFrame(1, activity));

    // The nonce is the current time in nanoseconds.
    const auto sent = std::chrono::nanoseconds(std::stoll(nonce[1].str().substr(8)));
    // Must be the system clock, since the nonce counts from the same epoch; a steady clock has an
    // unrelated starting point. substr(8) above drops the 8 characters of "lumaret-".
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    EXPECT_LT(std::chrono::abs(now - sent), 60s);
    EXPECT_TRUE(client->connected()) << "the pipe stays open between updates";
}

TEST_F(DiscordRelayTest, SameIdReusesThePipeAnotherIdReopensIt) {
    ASSERT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
    ASSERT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
    EXPECT_EQ(framesOf(0).size(), 1u) << "no second handshake";
    EXPECT_EQ(framesOf(1).size(), 2u);
    EXPECT_EQ(client->connections(), 1);

    // The application id is told to Discord in the handshake, so a change of id needs a new pipe,
    // even when there is no activity to show.
    ASSERT_TRUE(relay.discordUpdate(kOtherId, true, std::nullopt).ok());
    auto handshakes = framesOf(0);
    ASSERT_EQ(handshakes.size(), 2u);
    // The fake numbers its connections from 1, so 2 means the handshake did not travel over the
    // first pipe.
    EXPECT_EQ(handshakes[1].connection, 2) << "a fresh pipe";
    EXPECT_EQ(handshakes[1].payload, R"({"client_id":"9876543210987654321","v":1})");
    EXPECT_EQ(client->connections(), 2);
}

TEST_F(DiscordRelayTest, NullActivityIsSentAsNullAndKeepsThePipe) {
    ASSERT_TRUE(relay.discordUpdate(kId, true, std::nullopt).ok());
    auto sets = framesOf(1);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].payload.find(R"({"args":{"activity":null,"pid":)"), std::string::npos) << sets[0].payload;
    // An empty activity clears the display but is still an enabled update, so the pipe stays open.
    // Closing is tied to the enabled flag, as the disabling test shows.
    EXPECT_TRUE(client->connected());
    ASSERT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
    EXPECT_EQ(client->connections(), 1);
}

TEST_F(DiscordRelayTest, EmptyActivityMembersAreStillWritten) {
    // Default values are sent as they are: empty strings and a start of 0 don't cause their
    // members to be dropped.
    ASSERT_TRUE(relay.discordUpdate(kId, true, Activity{}).ok());
    EXPECT_NE(framesOf(1)[0].payload.find(R"({"activity":{"details":"","state":"","timestamps":{"start":0}})"),
              std::string::npos);
}

TEST_F(DiscordRelayTest, DisablingClearsOnTheOpenPipeThenClosesIt) {
    ASSERT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
    // Whatever id the clearing request names, the open pipe is used.
    ASSERT_TRUE(relay.discordUpdate("not an id", false, workout()).ok());
    auto sets = framesOf(1);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_NE(sets[1].payload.find(R"("activity":null)"), std::string::npos);
    EXPECT_EQ(framesOf(0).size(), 1u);
    EXPECT_TRUE(waitDisconnected());

    // Nothing open any more: a further disable answers at once.
    ASSERT_TRUE(relay.discordUpdate("", false, std::nullopt).ok());
    EXPECT_EQ(client->connections(), 1);
    // Three frames in total: the handshake, the activity and the null that cleared it. The second
    // disable added none.
    EXPECT_EQ(client->received().size(), 3u);
}

TEST_F(DiscordRelayTest, DisabledWithNothingOpenOpensNothing) {
    // Bad ids succeed here because the id is not checked when the relay is disabled and has
    // nothing open.
    for (const std::string& id : std::vector<std::string>{"", "abc", kId, "12345678901234567890123456"}) {
        EXPECT_TRUE(relay.discordUpdate(id, false, workout()).ok()) << id;
    }
    // Gives a connection made by mistake time to reach the fake before the count is read.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(client->connections(), 0);
}

// An id is 16 to 22 ASCII digits and nothing else: 15 and 23 digits fail, and so does a newline,
// space, sign or letter around or among valid digits. The non-ASCII entry is exactly 16 bytes
// long, so it is refused for its characters and not for its length.
TEST_F(DiscordRelayTest, ApplicationIdRule) {
    struct Case {
        std::string id;
        bool valid;
    };
    for (const auto& c : {Case{"123456789012345", false}, Case{"1234567890123456\n", false},
                          Case{"1234567890123456", true}, Case{"1234567890123456789012", true},
                          Case{"12345678901234567890123", false}, Case{" 1234567890123456", false},
                          Case{"+1234567890123456", false}, Case{"12345678901234a6", false},
                          Case{"\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7\xD9\xA8", false}, Case{"", false}}) {
        EXPECT_EQ(validApplicationId(c.id), c.valid) << c.id;
        if (!c.valid) {
            // The same rule must hold through the relay, where a refused id is reported before any
            // pipe is opened.
            auto result = relay.discordUpdate(c.id, true, workout());
            ASSERT_FALSE(result.ok()) << c.id;
            EXPECT_EQ(result.error().text, kInvalidApplicationId);
        }
    }
    EXPECT_EQ(client->connections(), 0) << "a refused id opens nothing";
}

struct FailureCase {
    const char* name;
    fake::Reply onHandshake;  // empty: READY
    // Used only when onHandshake is empty, because otherwise the exchange ends before the activity
    // is sent.
    fake::Reply onFrame;
    std::string error;
};

// Every failed exchange closes the pipe; the next update starts afresh with
// a handshake.
TEST_F(DiscordRelayTest, FailuresCloseThePipe) {
    Action oversize = act(Action::Oversize);
    // Declares 1048577 bytes, one more than 2 to the power of 20.
    oversize.length = (1u << 20) + 1;
    Action tooMuchNoise = act(Action::Junk);
    // Twelve frames of noise use up the whole wait, so the ack queued behind them comes too late.
    tooMuchNoise.count = 12;
    const std::vector<FailureCase> cases = {
        {"rejected activity", {}, {act(Action::Reject, "invalid start")}, "Discord rejected activity: invalid start"},
        {"rejected handshake", {act(Action::Reject, "Invalid Client ID")}, {}, "Discord rejected activity: Invalid Client ID"},
        {"close during the handshake", {act(Action::Close)}, {}, kClosedByDiscord},
        {"close instead of an ack", {}, {act(Action::Close)}, kClosedByDiscord},
        {"oversized packet", {}, {oversize}, kPacketTooLarge},
        {"no ack in twelve frames", {}, {tooMuchNoise, act(Action::Ack)}, kNoAcknowledgement},
        {"hang-up", {}, {act(Action::Hangup)}, kPipeEnded},
    };
    int connections = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        client->queue(c.onHandshake.empty() ? fake::Reply{act(Action::Ready)} : c.onHandshake);
        // The fake takes one queued reply per frame it receives. After a failed handshake no
        // second frame comes, and a reply queued anyway would be left over to answer the next
        // case's handshake.
        if (c.onHandshake.empty()) client->queue(c.onFrame);
        auto result = relay.discordUpdate(kId, true, workout());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text, c.error);
        // Exactly one new connection per case: the relay neither reused the pipe of the failed
        // case before it nor retried within the same update.
        EXPECT_EQ(client->connections(), ++connections);
        EXPECT_TRUE(waitDisconnected());
    }

    // Afresh: handshake, READY, activity, ack.
    const auto before = client->received().size();
    EXPECT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
    auto frames = client->received();
    // The queue is empty by now, so the fake falls back on its normal answers and the exchange
    // succeeds with two frames.
    ASSERT_EQ(frames.size(), before + 2);
    EXPECT_EQ(frames[before].opcode, 0u);
    EXPECT_EQ(frames[before + 1].opcode, 1u);
}

TEST_F(DiscordRelayTest, PingDuringTheWaitGetsAPong) {
    Action ping = act(Action::Ping, R"({"seq":7,"a":[1,"x"]})");
    client->queue({act(Action::Ready)});
    client->queue({ping, act(Action::Ack)});
    ASSERT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
    // The ack is queued right behind the ping, so the update can finish before the fake has read
    // the pong.
    ASSERT_TRUE(client->waitUntil([](const Frames& frames, int, bool) {
        return std::any_of(frames.begin(), frames.end(), [](auto& f) { return f.opcode == 4; });
    }));
    // The members keep the order in which the ping had them, with seq before a; an echo that
    // sorted them by name would fail here.
    EXPECT_EQ(framesOf(4)[0].payload, R"({"seq":7,"a":[1,"x"]})");
    EXPECT_TRUE(client->connected());
}

TEST_F(DiscordRelayTest, NoClientMeansOpenDiscordFirst) {
    client.reset();
    auto result = relay.discordUpdate(kId, true, workout());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, kOpenDiscordFirst);
}

TEST_F(DiscordRelayTest, TheFirstOfTheTenPipesThatOpensIsUsed) {
    client.reset();
    // Pipes 0 to 2 don't exist, so the relay has to pass over failed opens and then stop at number
    // 3 without touching number 5.
    auto fourth = startFake("discord-ipc-3");
    auto sixth = startFake("discord-ipc-5");
    ASSERT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
    EXPECT_EQ(fourth->connections(), 1);
    EXPECT_EQ(sixth->connections(), 0);

    // The names tried end at discord-ipc-9, so a client listening on number 10 is not found.
    auto beyond = startFake("discord-ipc-10");
    fourth.reset();
    sixth.reset();
    // A new relay is needed because the fixture's own one was connected to the fourth pipe and
    // still holds that state.
    DiscordRelay fresh;
    EXPECT_EQ(fresh.discordUpdate(kId, true, workout()).error().text, kOpenDiscordFirst);
    EXPECT_EQ(beyond->connections(), 0);
}

TEST_F(DiscordRelayTest, ABusyRelayRefusesAtOnceUntilDiscordAnswers) {
    client->queue({act(Action::Ready)});
    // An empty reply leaves the first update waiting for its ack, which keeps the relay busy for
    // as long as the test needs.
    client->queue({});  // silence after the activity
    Status first;
    std::thread slow([&] { first = relay.discordUpdate(kId, true, workout()); });
    // Two received frames prove that the other thread has sent its activity and is inside the
    // exchange. Without this wait the calls below could get in first.
    ASSERT_TRUE(client->waitUntil([](const Frames& frames, int, bool) { return frames.size() == 2; }));

    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // The middle round is a disable: it is refused like the others and does not cut the
        // running exchange short.
        auto result = relay.discordUpdate(kId, i != 1, workout());
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().text, kStillResponding);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    EXPECT_EQ(client->received().size(), 2u) << "a refused update sends nothing";

    // Sends the ack at once, outside the queue of replies, which lets the first update finish.
    client->act({act(Action::Ack)});
    // The join must come before first is read, since the other thread writes it.
    slow.join();
    EXPECT_TRUE(first.ok());
    EXPECT_TRUE(relay.discordUpdate(kId, true, workout()).ok());
}

}  // namespace
