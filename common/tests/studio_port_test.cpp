#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "common/http/server.hpp"
#include "common/platform/system.hpp"
#include "common/studio.hpp"
#include "common/studio_port.hpp"

// Who holds the studio port, told apart by what answers there.
TEST(StudioPort, TellsTheStudioFromOtherPrograms) {
    {
        http::Server studioHost(
            [](const http::Request&) {
                http::Response reply{boost::beast::http::status::ok, 11};
                reply.body() = "<!doctype html><html><head><title>Kinovent</title>";
                reply.prepare_payload();
                return reply;
            },
            http::Limits{});
        ASSERT_TRUE(studioHost.bind(studio::kPort).ok());
        studioHost.start();
        EXPECT_EQ(studio::studioPortUse(), studio::PortUse::studio);
        studioHost.close();
    }
    {
        // Listens, never answers.
        boost::asio::io_context io;
        auto silent = http::bindLoopback(io, studio::kPort);
        ASSERT_TRUE(silent.ok());
        EXPECT_EQ(studio::studioPortUse(), studio::PortUse::otherProgram);
    }
    {
        // Bound without listening: nothing to connect to, but taken.
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor bound(io);
        bound.open(boost::asio::ip::tcp::v4());
        // As every listener of ours: the connections above may linger.
        bound.set_option(boost::asio::socket_base::reuse_address(platform::listenerReusesAddress()));
        bound.bind({boost::asio::ip::make_address_v4("127.0.0.1"), studio::kPort});
        EXPECT_EQ(studio::studioPortUse(), studio::PortUse::otherProgram);
    }
}
