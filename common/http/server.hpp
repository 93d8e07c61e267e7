#pragma once
// A small HTTP/1.1 server on one loopback listener: one I/O thread for all
// sockets and for the handlers that answer at once; handlers that wait on
// other programs (a desktop action, Discord) run on a small worker pool.
// Each program sets its own time limits.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "../result.hpp"

namespace http {

using Request = boost::beast::http::request<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;
using Handler = std::function<Response(const Request&)>;
// Whether a request's handler may block; those go to the worker pool.
using MayBlock = std::function<bool(const Request&)>;
using Duration = std::chrono::steady_clock::duration;

struct Limits {
    // Request line and headers must arrive within this time, counted from the
    // connection's acceptance for its first request and from the first byte
    // of each later request.
    Duration header = std::chrono::seconds(3);
    // Whole request (headers and body), counted from the same start.
    std::optional<Duration> request;
    // Writing the reply.
    std::optional<Duration> write;
    // Waiting on a kept-alive connection for the next request's first byte.
    std::optional<Duration> idle;
    // Largest body read; a longer one is refused with 413 and the
    // connection closed.
    std::size_t bodyLimit = 1 << 20;
    std::size_t headerLimit = 64 * 1024;
    // Connections kept open at once, and never more than half the process's
    // descriptor limit, so that the rest of the program always finds
    // descriptors. A new connection beyond it closes the longest-idle one
    // (or, when none is idle, is itself closed).
    std::size_t maxConnections = 512;
};

inline constexpr const char* kEventStreamType = "text/event-stream";

// A plain-text reply: the message and one line feed.
Response textResponse(unsigned status, const std::string& message, unsigned version = 11);

// The headers every reply of the studio host and of the stream bridge
// carries past its Host check: no content sniffing, no referrer.
void setSecurityHeaders(Response& response);

// Binds a listener; failure carries the system's text.
Result<boost::asio::ip::tcp::acceptor> bindLoopback(boost::asio::io_context& io, unsigned short port);

class Server {
public:
    // Without `mayBlock` every handler runs on the I/O thread and must
    // never wait.
    Server(Handler handler, Limits limits, MayBlock mayBlock = {});
    ~Server();
    Server(const Server&) = delete;
    // Threads of the worker pool; requests beyond wait their turn.
    static constexpr int kWorkers = 4;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port).
    Status bind(unsigned short port);
    // Replaces the handler; only before start(), so that a listener can be
    // bound before everything its handler needs is ready.
    void setHandler(Handler handler);
    unsigned short port() const;
    // Starts answering on the background I/O thread.
    void start();
    // Closes the listener and every open connection at once, without
    // draining requests in progress.
    void close();

    // Server-sent events. A reply whose Content-Type is kEventStreamType
    // keeps its connection open after its head: the stream receives
    // `current()` as one event at once, soon after every notifyEvents() and
    // once every `interval`. A stream never waits for a slow reader: while
    // an event is being written, later ones collapse into one (the current
    // one when the write ends). At most `maxStreams` are open; a reply that
    // would open one more gets 503. Streams end with the peer or at close().
    // `current` runs on the I/O thread. Before start().
    void setEventSource(std::function<std::string()> current, Duration interval, std::size_t maxStreams);
    // From any thread.
    void notifyEvents();

    struct State;  // shared with the connections

private:
    std::shared_ptr<State> state_;
};

}  // namespace http
