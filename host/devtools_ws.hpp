#pragma once
// A small WebSocket client for the browser-level DevTools endpoint: the
// client handshake, masked client frames, a reader that assembles text
// messages and answers pings, and command calls matched to their replies by
// id. Only what DevTools needs of RFC 6455 is here.
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../common/result.hpp"

namespace host::devtools {

inline constexpr const char* kHandshakeFailed = "Desktop control handshake failed";
inline constexpr const char* kInvalidResponse = "Invalid desktop response";
// Largest frame accepted from the browser, and largest message assembled
// from frames.
inline constexpr std::uint64_t kFrameLimit = 4 * 1024 * 1024;
inline constexpr std::uint64_t kMessageLimit = 4 * 1024 * 1024;

enum Opcode : std::uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

struct WsTiming {
    std::chrono::milliseconds connect{2000};
    // One deadline, counted from the connection, over every read and write
    // of the connection's life.
    std::chrono::milliseconds deadline{8000};
};

class Ws {
public:
    Ws(const Ws&) = delete;
    Ws& operator=(const Ws&) = delete;
    ~Ws();

    // Connects to `address` ("127.0.0.1:<port>") and upgrades `path`.
    static Result<std::unique_ptr<Ws>> dial(const std::string& address, const std::string& path, WsTiming timing = {});

    // One final, masked frame, written in one piece.
    Status frame(std::uint8_t opcode, std::string_view payload);
    // The next whole text message.
    Result<std::string> message();
    // Sends {id, method, params} and waits for the reply with that id;
    // other messages (events, late replies) are skipped. When `result` is
    // given it receives the reply's `result`.
    Status call(std::string_view method, const nlohmann::ordered_json& params, nlohmann::json* result = nullptr);

    void close();

private:
    Ws();
    // Makes sure at least `count` bytes are buffered.
    Status fill(std::size_t count);
    Result<std::string> take(std::size_t count);
    Status handshake(const std::string& address, const std::string& path);
    // await for one step of the connection, under its one deadline.
    template <class Start>
    boost::system::error_code step(Start&& start);

    boost::asio::io_context io_;
    boost::beast::tcp_stream stream_;
    std::string buffered_;  // read from the connection, not yet consumed
    std::int64_t id_ = 0;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

// The handshake's expected Sec-WebSocket-Accept value for a key.
std::string acceptFor(std::string_view key);

// The bytes of one masked client frame (exposed for tests).
std::string encodeFrame(std::uint8_t opcode, std::string_view payload, std::string_view maskKey);

}  // namespace host::devtools
