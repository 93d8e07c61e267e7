#include <gtest/gtest.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/http/server.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// One keep-alive request on a connection; whether its reply came.
bool answered(tcp::socket& socket) {
    boost::system::error_code ec;
    asio::write(socket, asio::buffer(std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n")), ec);
    if (ec) return false;
    asio::streambuf reply;
    asio::read_until(socket, reply, "ok\n", ec);
    return !ec;
}

// A server keeps at most its cap of connections: each new one beyond it
// closes the connection idle the longest, and the rest keep serving.
TEST(ServerConnections, TheLongestIdleGoFirstBeyondTheCap) {
    http::Limits limits;
    limits.maxConnections = 3;
    http::Server server([](const http::Request&) { return http::textResponse(200, "ok"); }, limits);
    ASSERT_TRUE(server.bind(0).ok());
    server.start();

    asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> sockets;
    for (int i = 0; i < 5; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        socket->connect({asio::ip::make_address("127.0.0.1"), server.port()});
        ASSERT_TRUE(answered(*socket)) << i;
        sockets.push_back(std::move(socket));
    }
    EXPECT_FALSE(answered(*sockets[0]));
    EXPECT_FALSE(answered(*sockets[1]));
    for (int i = 2; i < 5; ++i) EXPECT_TRUE(answered(*sockets[i])) << i;
    server.close();
}

// Whether a connection stays open after a reply: the client's wish, in
// HTTP/1.1 and in HTTP/1.0, unless the handler's reply asks to close.
TEST(ServerConnections, KeepAliveFollowsTheClientUnlessTheHandlerCloses) {
    struct Case {
        std::string request;
        bool handlerCloses;
        bool kept;
        std::string connectionHeader;  // in the reply; empty: none
    };
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, true, ""},
        {"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", false, false, "Connection: close"},
        {"GET / HTTP/1.0\r\nHost: x\r\n\r\n", false, false, ""},
        {"GET / HTTP/1.0\r\nHost: x\r\nConnection: Keep-Alive\r\n\r\n", false, true, "Connection: keep-alive"},
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", true, false, "Connection: close"},
        {"GET / HTTP/1.0\r\nHost: x\r\nConnection: keep-alive\r\n\r\n", true, false, ""},
    };
    for (const auto& c : cases) {
        http::Server server(
            [&](const http::Request&) {
                auto res = http::textResponse(200, "ok");
                if (c.handlerCloses) res.keep_alive(false);
                return res;
            },
            http::Limits{});
        ASSERT_TRUE(server.bind(0).ok());
        server.start();
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), server.port()});
        asio::write(socket, asio::buffer(c.request));
        asio::streambuf reply;
        boost::system::error_code ec;
        asio::read_until(socket, reply, "ok\n", ec);
        ASSERT_FALSE(ec) << c.request;
        const std::string text(asio::buffers_begin(reply.data()), asio::buffers_end(reply.data()));
        if (c.connectionHeader.empty())
            EXPECT_EQ(text.find("Connection:"), std::string::npos) << c.request << text;
        else
            EXPECT_NE(text.find("\r\n" + c.connectionHeader + "\r\n"), std::string::npos) << c.request << text;
        // A kept connection answers the next request; a closed one ends.
        EXPECT_EQ(answered(socket), c.kept) << c.request;
        server.close();
    }
}

// Each connection holds its deadlines with one timer that is set anew only
// when a deadline comes earlier: a request begun on a kept connection must
// still end at its header limit, long before the idle limit, and a reply
// nobody reads at the write limit.
TEST(ServerConnections, DeadlinesHoldWhenTheyComeEarlierAndWhileWriting) {
    using namespace std::chrono;
    http::Limits limits;
    limits.header = milliseconds(300);
    limits.write = milliseconds(300);
    limits.idle = seconds(5);
    const std::string big(32 << 20, 'b');
    http::Server server(
        [&](const http::Request& request) { return http::textResponse(200, request.target() == "/big" ? big : "ok"); },
        limits);
    ASSERT_TRUE(server.bind(0).ok());
    server.start();
    asio::io_context io;
    boost::system::error_code ec;

    tcp::socket kept(io);
    kept.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    ASSERT_TRUE(answered(kept));
    std::this_thread::sleep_for(milliseconds(500));  // idle past the first request's deadlines
    asio::write(kept, asio::buffer(std::string("GET / HTTP/1.1\r\n")));
    const auto started = steady_clock::now();
    char byte;
    asio::read(kept, asio::buffer(&byte, 1), ec);
    const auto took = steady_clock::now() - started;
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    EXPECT_GE(took, milliseconds(250));
    EXPECT_LT(took, seconds(3)) << "closed by the header limit, not the idle limit";

    tcp::socket slow(io);
    slow.connect({asio::ip::make_address("127.0.0.1"), server.port()});
    asio::write(slow, asio::buffer(std::string("GET /big HTTP/1.1\r\nHost: x\r\n\r\n")));
    std::this_thread::sleep_for(seconds(1));
    std::string received;
    asio::read(slow, asio::dynamic_buffer(received), ec);
    EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
    EXPECT_LT(received.size(), big.size()) << "the write was cut off";
    server.close();
}

}  // namespace
