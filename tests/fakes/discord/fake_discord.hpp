#pragma once
// A scriptable stand-in for the Discord desktop client, written from what
// the studio host relies on: a pipe that accepts a read-write connection,
// READY after the handshake, a frame carrying the nonce after a set-activity
// frame, ERROR events, close frames and pings.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/local_pipe.hpp"
#include "common/result.hpp"

namespace fake {

struct Action {
    enum Kind {
        Ready,     // frame with evt READY
        Ack,       // frame carrying the nonce of the last set-activity frame
        Reject,    // frame with evt ERROR and data.message = text
        Ping,      // opcode 3 with payload text
        Close,     // opcode 2
        Oversize,  // only a header declaring `length` bytes
        Junk,      // `count` frames with another event and no nonce
        Raw,       // opcode `opcode`, payload text, as given
        Hangup,    // closes the connection
    };
    Kind kind = Ready;
    std::string text;
    std::uint32_t opcode = 0;
    std::uint32_t length = 0;
    int count = 1;
};
using Reply = std::vector<Action>;

// From JSON such as {"kind":"reject","text":"..."}; for the program's input.
Result<Reply> replyFromJson(const nlohmann::json& actions);

struct ReceivedFrame {
    int connection = 0;  // 1 for the first connection accepted
    std::uint32_t opcode = 0;
    std::string payload;
    std::string bytes;  // header and payload as they arrived
};

class FakeDiscord {
public:
    using Observer = std::function<void(const nlohmann::json& event)>;

    // Serves the pipe `name` (see platform::listenLocalPipe) on a thread of
    // its own until destroyed.
    static Result<std::unique_ptr<FakeDiscord>> start(const std::string& name, Observer observer = {});
    ~FakeDiscord();

    // What to answer to the next handshakes and set-activity frames, in
    // order. With none queued a handshake gets READY and a frame its
    // acknowledgement. An empty reply means silence.
    void queue(Reply reply);
    // Runs the actions now on the open connection.
    void act(Reply reply);

    std::vector<ReceivedFrame> received() const;
    int connections() const;
    bool connected() const;
    // Waits until `condition` (checked under the fake's lock, so it must
    // not call back into the fake) holds; false after `timeout`.
    bool waitUntil(const std::function<bool(const std::vector<ReceivedFrame>&, int connections, bool connected)>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    FakeDiscord(const FakeDiscord&) = delete;
    FakeDiscord& operator=(const FakeDiscord&) = delete;

private:
    FakeDiscord(platform::LocalPipeListener listener, Observer observer);
    void serve();
    void readFrame();
    void perform(const Reply& reply);
    void send(std::uint32_t opcode, const std::string& payload);
    void sendBytes(const std::string& bytes);
    void dropConnection();

    platform::LocalPipeListener listener_;
    Observer observer_;
    platform::LocalPipe connection_;  // serve thread only
    std::string lastNonce_;           // serve thread only
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Reply> replies_;
    std::deque<Reply> actions_;
    std::vector<ReceivedFrame> received_;
    int connections_ = 0;
    bool connected_ = false;

    std::thread thread_;
};

}  // namespace fake
