#include <gtest/gtest.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <memory>
#include <string>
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
    ASSERT_FALSE(server.bind(0));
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
        ASSERT_FALSE(server.bind(0));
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

}  // namespace
