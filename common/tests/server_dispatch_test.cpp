/*
 * Starts real servers on loopback and sends them raw TCP requests, to check which threads run the
 * handlers and which bytes reach the wire. Each test binds port 0, so the system picks a free port
 * and server.port() tells the clients which. Handlers run on the server's threads and share locals
 * with the test body, so those locals are guarded by a mutex or are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/write.hpp>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "common/http/server.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One request over a fresh connection; the whole reply as received.
std::string get(unsigned short port, const std::string& target) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect({asio::ip::make_address_v4("127.0.0.1"), port});
    // Connection: close asks the server to end the connection after its reply, and that end is
    // what finishes the read below.
    asio::write(socket, asio::buffer("GET " + target + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    std::string reply;
    boost::system::error_code ec;
    // The end of the stream arrives as an error code; the overload taking ec keeps this normal
    // ending from throwing.
    asio::read(socket, asio::dynamic_buffer(reply), ec);
    return reply;
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
bool isOk(const std::string& reply) { return reply.rfind("HTTP/1.1 200 OK\r\n", 0) == 0; }

http::Response ok(const http::Request& request) { return http::textResponse(200, std::string(request.target())); }

}  // namespace

TEST(ServerDispatch, HandlersThatNeverWaitRunOnTheOneIoThread) {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    http::Server server(
        [&](const http::Request& request) {
            // The lock is needed even though one thread is expected: if handlers did run on
            // several, the set must still count them correctly.
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            return ok(request);
        },
        http::Limits{});
    ASSERT_TRUE(server.bind(0).ok());
    server.start();
    std::vector<std::future<std::string>> replies;
    // Every client has its own thread, so requests can overlap and would have a chance to reach a
    // second handler thread.
    for (int i = 0; i < 20; ++i) replies.push_back(std::async(std::launch::async, get, server.port(), "/quick"));
    for (auto& reply : replies) EXPECT_TRUE(isOk(reply.get()));
    server.close();
    EXPECT_EQ(threads.size(), 1u);
    // The one id must not be the test's own, so the handler ran on a thread of the server.
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(ServerDispatch, WaitingHandlersRunOnABoundedPoolAndHoldUpNothingElse) {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    int waiting = 0, mostWaiting = 0;
    auto handler = [&](const http::Request& request) {
        if (request.target() == "/wait") {
            std::unique_lock lock(mutex);
            // Counts this handler before taking the maximum, so the peak includes it.
            mostWaiting = std::max(mostWaiting, ++waiting);
            changed.notify_all();
            // The wait gives up the mutex while blocked, which lets further handlers enter and be
            // counted.
            changed.wait(lock, [&] { return released; });
            --waiting;
        }
        return ok(request);
    };
    // The last argument picks the requests whose handler may wait; here that is "/wait" and
    // nothing else.
    http::Server server(handler, http::Limits{}, [](const http::Request& r) { return r.target() == "/wait"; });
    ASSERT_TRUE(server.bind(0).ok());
    server.start();

    // More waiting requests than the pool has threads.
    std::vector<std::future<std::string>> waits;
    for (int i = 0; i < http::Server::kWorkers + 2; ++i)
        waits.push_back(std::async(std::launch::async, get, server.port(), "/wait"));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return waiting == http::Server::kWorkers; }));
    }
    // All pool threads are blocked at this point, so this reply can only come if quick requests do
    // not need the pool.
    EXPECT_TRUE(isOk(get(server.port(), "/quick")));
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so that no handler can test the old value and then miss the
        // notification.
        released = true;
    }
    changed.notify_all();
    for (auto& reply : waits) EXPECT_TRUE(isOk(reply.get()));
    // Two requests more than kWorkers were sent, yet the peak equals the pool size: the surplus
    // had to wait for a free thread.
    EXPECT_EQ(mostWaiting, http::Server::kWorkers);
    server.close();
}

// The server writes replies itself: the bytes on the wire must be exactly
// Beast's serialization of the reply as the server completes it (version,
// Content-Length), for any status, reason, header set and body.
TEST(ServerDispatch, RepliesGoOutAsBeastWritesThem) {
    std::vector<http::Response> replies;
    replies.push_back(http::textResponse(404, "404 page not found"));
    {
        http::Response res{boost::beast::http::status::no_content, 11};
        // set replaces and insert adds, so this reply carries two separate Vary lines.
        res.set("Vary", "Origin");
        res.insert("Vary", "Accept");
        replies.push_back(std::move(res));
    }
    {
        http::Response res{boost::beast::http::status::ok, 11};
        res.reason("Fine");
        res.set(boost::beast::http::field::content_type, "application/json");
        res.set("x-lower-case", "value with spaces");
        // 70001 bytes, more than 64 KiB, to cover a large body.
        res.body() = std::string(70000, 'j') + "\n";
        replies.push_back(std::move(res));
    }
    replies.push_back(http::textResponse(299, "an unlisted status"));

    // Atomic because the test thread advances it while the server's thread reads it.
    std::atomic<std::size_t> next = 0;
    http::Server server([&](const http::Request&) { return replies.at(next); }, http::Limits{});
    ASSERT_TRUE(server.bind(0).ok());
    server.start();
    for (; next < replies.size(); ++next) {
        http::Response expected = replies[next];
        // Mirrors what the server does for a request with Connection: close; prepare_payload then
        // sets the length header.
        expected.keep_alive(false);
        expected.prepare_payload();
        std::ostringstream beast;
        beast << expected;
        EXPECT_EQ(get(server.port(), "/"), beast.str()) << next;
    }
    server.close();
}
