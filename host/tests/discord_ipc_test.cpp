// The IPC framing and the wait for Discord's answers, over an in-memory
// stream whose reads and writes can be made as awkward as a real pipe's.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "host/discord_ipc.hpp"

namespace {

using namespace host::discord;

// An IpcStream over two strings: reads are served from input, writes collect in output. A test
// sets readChunk or writeChunk to cap how many bytes one call moves, or writeError to make writes
// fail, and afterwards reads consumed, output and writes to see what the code under test did.
class MemoryStream : public IpcStream {
public:
    explicit MemoryStream(std::string input = {}) : input(std::move(input)) {}

    Result<std::size_t> readSome(char* data, std::size_t size) override {
        // The smallest of the three wins, so consumed can't pass input.size() and the subtraction
        // can't wrap. Once the input is used up this gives 0, a successful read of no bytes, which
        // is how the stream signals its end.
        std::size_t n = std::min({size, input.size() - consumed, readChunk});
        input.copy(data, n, consumed);
        consumed += n;
        return n;
    }
    Result<std::size_t> writeSome(const char* data, std::size_t size) override {
        // The error is returned before output and writes are touched, so a failing stream looks as
        // if nothing was sent.
        if (writeError) return Error{*writeError};
        std::size_t n = std::min(size, writeChunk);
        output.append(data, n);
        ++writes;
        return n;
    }

    std::string input;
    std::size_t consumed = 0;
    std::size_t readChunk = std::numeric_limits<std::size_t>::max();
    std::string output;
    std::size_t writeChunk = std::numeric_limits<std::size_t>::max();
    std::optional<std::string> writeError;
    // Counts the calls that succeeded, including those that accepted zero bytes.
    int writes = 0;
};

std::string frame(std::uint32_t opcode, const std::string& payload) { return encodeFrame(opcode, payload); }
std::string event(const std::string& json) { return frame(kFrame, json); }

const std::string kReady = event(R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY","nonce":null})");
const std::string kOther = event(R"({"cmd":"DISPATCH","data":{},"evt":"NOTIFICATION_CREATE","nonce":null})");
// Has to stand above kAck, which is built from it: constants at namespace scope in one file are
// initialised from top to bottom.
const std::string kNonce = "lumaret-1760000000123456789";
const std::string kAck = event(R"({"cmd":"SET_ACTIVITY","data":null,"evt":null,"nonce":")" + kNonce + R"("})");

std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST(DiscordFraming, HeaderIsOpcodeThenLengthLittleEndian) {
    // The payload is 38 bytes long, hence 0x26 in the first length byte. The expected header is
    // given an explicit size of 8 because its text holds zero bytes and would otherwise end at the
    // first one.
    EXPECT_EQ(encodeFrame(0, R"({"client_id":"1234567890123456","v":1})"),
              std::string("\x00\x00\x00\x00\x26\x00\x00\x00", 8) + R"({"client_id":"1234567890123456","v":1})");
    // Each non-zero byte differs, so a swapped order would show. The payload of 0x010203 (66051)
    // bytes must give the length bytes 03 02 01 00.
    EXPECT_EQ(encodeFrame(0x04030201, std::string(0x010203, 'x')).substr(0, 8), std::string("\x01\x02\x03\x04\x03\x02\x01\x00", 8));
}

TEST(DiscordFraming, WritesRepeatUntilEverythingIsOut) {
    MemoryStream pipe;
    pipe.writeChunk = 3;
    ASSERT_TRUE(rpcWrite(pipe, kHandshake, handshakePayload("1234567890123456")).ok());
    EXPECT_EQ(pipe.output, encodeFrame(0, R"({"client_id":"1234567890123456","v":1})"));
    // Rounds up: 8 header bytes and 38 payload bytes make 46, and at 3 bytes a call that takes 16
    // writes, the last with a single byte.
    EXPECT_EQ(pipe.writes, int((pipe.output.size() + 2) / 3));

    MemoryStream stuck;
    // A stream that accepts nothing but reports no error must end in "short write"; a loop that
    // merely repeated until done would spin forever here.
    stuck.writeChunk = 0;
    auto written = rpcWrite(stuck, kFrame, Json::object());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().text, "short write");

    MemoryStream broken;
    broken.writeError = "write: Broken pipe";
    EXPECT_EQ(rpcWrite(broken, kFrame, Json::object()).error().text, "write: Broken pipe");
}

TEST(DiscordFraming, SetActivityMembersInOrder) {
    Json activity = Json::object();
    activity["details"] = "Push-ups \xC2\xB7 Strength";
    activity["state"] = "3/12 sets \xC2\xB7 25% complete";
    activity["timestamps"] = Json{{"start", 1760000000}};
    EXPECT_EQ(compactJson(setActivityPayload(activity, 4242, kNonce)),
              R"({"args":{"activity":{"details":"Push-ups · Strength","state":"3/12 sets · 25% complete",)"
              R"("timestamps":{"start":1760000000}},"pid":4242},"cmd":"SET_ACTIVITY","nonce":")" +
                  kNonce + R"("})");
    // A null activity is written as an explicit null; the member may not be left out.
    EXPECT_EQ(compactJson(setActivityPayload(nullptr, 7, kNonce)),
              R"({"args":{"activity":null,"pid":7},"cmd":"SET_ACTIVITY","nonce":")" + kNonce + R"("})");
}

TEST(DiscordFraming, ReadsWholeFramesFromDribbledBytes) {
    MemoryStream pipe(frame(kFrame, "{\"a\":1}") + frame(9, ""));
    // With one byte per read, even the 8-byte header arrives in eight pieces, so rpcRead has to
    // keep reading until each part is complete.
    pipe.readChunk = 1;
    auto first = rpcRead(pipe);
    ASSERT_TRUE(first.ok()) << first.error().text;
    EXPECT_EQ(first->opcode, 1u);
    EXPECT_EQ(first->payload, "{\"a\":1}");
    auto second = rpcRead(pipe);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->opcode, 9u);
    // A declared length of 0 is a complete frame and must not be mistaken for the end of the pipe,
    // which the next read then reports.
    EXPECT_EQ(second->payload, "");
    EXPECT_EQ(rpcRead(pipe).error().text, kPipeEnded);
}

TEST(DiscordFraming, PayloadLimitIsCheckedBeforeReading) {
    // A payload of exactly the limit still passes. It consists of spaces, which also shows that
    // rpcRead hands payloads on without parsing them.
    MemoryStream exact(frame(7, std::string(kMaxPayload, ' ')));
    auto accepted = rpcRead(exact);
    ASSERT_TRUE(accepted.ok());
    EXPECT_EQ(accepted->payload.size(), kMaxPayload);

    // One byte over the limit, and the largest length the 32-bit field can hold.
    for (std::uint32_t declared : {kMaxPayload + 1, 0xFFFFFFFFu}) {
        std::string header(8, '\0');
        for (int i = 0; i < 4; ++i) {
            // Builds the header by hand, since encodeFrame would need a payload of the declared
            // size. The shift leaves 1 for i = 0 and 0 after that, which is opcode 1 in
            // little-endian order.
            header[i] = char(1 >> (8 * i));
            header[4 + i] = char((declared >> (8 * i)) & 0xFF);
        }
        // Real bytes follow the header, so an attempt to read the payload would push consumed past
        // 8.
        MemoryStream pipe(header + std::string(64, 'x'));
        auto refused = rpcRead(pipe);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().text, kPacketTooLarge);
        EXPECT_EQ(pipe.consumed, 8u) << "no payload byte may be read";
    }

    // Keeps the header and 4 of the 15 payload bytes: an end inside a frame gives the same error
    // as an end between frames.
    MemoryStream cut(frame(kFrame, "{\"evt\":\"READY\"}").substr(0, 12));
    EXPECT_EQ(rpcRead(cut).error().text, kPipeEnded);
}

struct WaitCase {
    const char* name;
    std::string input;
    std::string nonce;   // empty: waiting for READY
    std::string result;  // empty: success
    std::string pongs;   // what must have been written back
    // Bytes of input left over when rpcWait returns. It shows at which frame the wait stopped.
    std::size_t unread = 0;
};

TEST(DiscordWait, AnswersAsTheProtocolSays) {
    const std::string ping = frame(kPing, R"({"n":1,"z":[true,null,"é"]})");
    const std::string pong = frame(kPong, R"({"n":1,"z":[true,null,"é"]})");
    const std::string error = event(R"({"cmd":"SET_ACTIVITY","data":{"code":4000,"message":"bad start"},"evt":"ERROR","nonce":")" +
                                    kNonce + R"("})");
    // A wait looks at twelve frames at most, whatever their opcode. Eleven others and then READY
    // succeeds; twelve others fail and leave READY unread, and a ping uses up one of the twelve as
    // well. An ERROR event ends either kind of wait, even when it carries a nonce that was not
    // asked for.
    const std::vector<WaitCase> cases = {
        {"ready", kReady, "", "", ""},
        {"ready as the twelfth frame", repeat(kOther, 11) + kReady, "", "", ""},
        {"twelve frames without ready", repeat(kOther, 12) + kReady, "", kNoAcknowledgement, "", kReady.size()},
        {"ping is answered with the same JSON", ping + kReady, "", "", pong},
        {"ping counts as a frame", ping + repeat(kOther, 11) + kReady, "", kNoAcknowledgement, pong, kReady.size()},
        {"unknown opcodes count as frames", repeat(frame(9, "x"), 12) + kReady, "", kNoAcknowledgement, "", kReady.size()},
        {"ack of the nonce", kOther + kAck, kNonce, "", ""},
        {"ready is no ack", kReady + kAck, kNonce, "", ""},
        {"another nonce is no ack", event(R"({"nonce":"lumaret-1"})") + kAck, kNonce, "", ""},
        {"ack is no ready", repeat(kAck, 12), "", kNoAcknowledgement, ""},
        {"error while waiting for ready", error, "", "Discord rejected activity: bad start", ""},
        {"error while waiting for the nonce", error, kNonce, "Discord rejected activity: bad start", ""},
        {"error without a message", event(R"({"evt":"ERROR"})"), kNonce, "Discord rejected activity: ", ""},
        {"close", frame(kClose, R"({"code":4000,"message":"x"})") + kReady, "", kClosedByDiscord, "", kReady.size()},
        {"pipe ends", kOther, kNonce, kPipeEnded, ""},
        {"member names in any case", event(R"({"EVT":"READY"})"), "", "", ""},
    };
    for (const auto& c : cases) {
        MemoryStream pipe(c.input);
        auto result = rpcWait(pipe, c.nonce);
        EXPECT_EQ(result.failed() ? result.error().text : "", c.result) << c.name;
        EXPECT_EQ(pipe.output, c.pongs) << c.name;
        EXPECT_EQ(pipe.input.size() - pipe.consumed, c.unread) << c.name;
    }
}

TEST(DiscordWait, UndecodableFramesEndTheWaitWithAnError) {
    // Nesting 100000 levels deep must come back as an ordinary error; a parser that recursed once
    // per level could exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& input : {event("not json"), event(""), event("{\"evt\":1}"), event("{\"data\":[1]}"),
                                     event("{\"data\":{\"message\":5}}"), event("[1,2]"), event("{} trailing"),
                                     frame(kPing, "not json"), frame(kPing, deep), event("{\"a\":" + deep + "}")}) {
        // A good READY follows each bad frame, so a wait that skipped what it could not decode
        // would succeed and fail the test.
        MemoryStream pipe(input + kReady);
        auto result = rpcWait(pipe, "");
        // Skips the 8 header bytes and cuts the text to 40 characters, which keeps the deeply
        // nested inputs out of the message. For the empty payload the offset equals the size,
        // which substr allows.
        ASSERT_FALSE(result.ok()) << input.substr(8, 40);
        EXPECT_FALSE(result.error().text.empty());
        EXPECT_EQ(pipe.output, "") << "nothing is sent back for a frame that could not be read";
    }
}

TEST(DiscordWait, ArbitraryBytesNeverCrashOrOverread) {
    // The fixed seed makes each run use the same inputs, so a failure can be repeated.
    std::mt19937 random(20261215);
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        // From 0 to 13 frames, so some rounds go one past the twelve that a wait accepts.
        int frames = int(random() % 14);
        for (int i = 0; i < frames; ++i) {
            std::uint32_t opcode = random() % 6;
            std::string payload;
            switch (random() % 4) {
                case 0: payload = R"({"evt":"READY"})"; break;
                case 1: payload = R"({"n":[1,{"x":"y"}]})"; break;
                case 2: payload = std::string(random() % 40, char(random())); break;
                default:
                    for (int b = int(random() % 40); b > 0; --b) payload += char(random());
            }
            input += frame(opcode, payload);
        }
        // Up to 11 stray bytes: sometimes a cut header, sometimes a full one declaring a random
        // length.
        for (int b = int(random() % 12); b > 0; --b) input += char(random());
        MemoryStream pipe(input);
        // Reads of 1 to 9 bytes split headers and payloads at varying places.
        pipe.readChunk = 1 + random() % 9;
        (void)rpcWait(pipe, random() % 2 ? "" : kNonce);
        EXPECT_LE(pipe.consumed, input.size());
    }
}

}  // namespace
