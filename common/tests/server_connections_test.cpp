#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <memory>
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

}  // namespace
