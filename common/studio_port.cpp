/*
 * Finds out why the studio's port could not be bound and words the answer for the user.
 * studioPortUse() first asks whoever listens there for a page and looks for the studio's title in
 * the reply; if no connection comes about, it tries a bind of its own and reads the error.
 * portMessage() turns the resulting PortUse into text.
 */
#include "studio_port.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>

#include "platform/system.hpp"
#include "studio.hpp"

namespace studio {

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// What every studio page has near its start; the head is well inside the
// first bytes of the reply.
constexpr std::string_view kStudioMark = "<title>Kinovent";
constexpr std::size_t kLookLimit = 16 * 1024;

enum class Answer { none, studio, other };

// Connects to the port and asks for the studio page, within `limit`.
Answer whoAnswers(std::chrono::milliseconds limit) {
    asio::io_context io;
    tcp::socket socket(io);
    const std::string request = std::string("GET / HTTP/1.1\r\nHost: ") + kHost + "\r\nConnection: close\r\n\r\n";
    std::string reply;
    bool connected = false;
    socket.async_connect({asio::ip::make_address_v4("127.0.0.1"), kPort}, [&](boost::system::error_code ec) {
        if (ec) return;
        connected = true;
        asio::async_write(socket, asio::buffer(request), [&](boost::system::error_code ec, std::size_t) {
            if (ec) return;
            reply.resize(kLookLimit);
            // The read goes on until the buffer is full or the connection ends, which the
            // request's Connection: close asks for. Its error is ignored because the end of the
            // stream is the normal outcome.
            asio::async_read(socket, asio::buffer(reply),
                             [&](boost::system::error_code, std::size_t got) { reply.resize(got); });
        });
    });
    // One limit covers connecting, writing and reading. If it passes during the read, reply still
    // has its full size and the search below covers whatever has arrived by then.
    io.run_for(limit);
    if (!connected) return Answer::none;
    // A listener that accepts the connection but sends nothing counts as other.
    return reply.find(kStudioMark) != std::string::npos ? Answer::studio : Answer::other;
}

}  // namespace

PortUse studioPortUse() {
    switch (whoAnswers(std::chrono::seconds(2))) {
        case Answer::studio:
            return PortUse::studio;
        case Answer::other:
            return PortUse::otherProgram;
        case Answer::none:
            break;
    }
    // Nobody listens: held by a socket that is bound but not listening, or
    // refused by the system.
    asio::io_context io;
    tcp::acceptor acceptor(io);
    boost::system::error_code ec;
    acceptor.open(tcp::v4(), ec);
    if (!ec && platform::listenerReusesAddress()) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind({asio::ip::make_address_v4("127.0.0.1"), kPort}, ec);
    // Only access_denied means refused; an address in use, and a bind that succeeds by now, both
    // give otherProgram.
    return ec == asio::error::access_denied ? PortUse::refused : PortUse::otherProgram;
}

std::string portMessage(PortUse use, std::string_view studioRunning) {
    const std::string port = std::to_string(kPort);
    switch (use) {
        case PortUse::studio:
            return std::string(studioRunning);
        case PortUse::otherProgram:
            return "Another program is using Kinovent's local port " + port +
                   ", so Kinovent cannot start. Close that program (or restart the computer), then open Kinovent "
                   "again. Your saved workouts are safe.";
        case PortUse::refused:
            break;
    }
    return "The system refused Kinovent its local port " + port +
           " (permission denied), so Kinovent cannot start. Check that no security software or port reservation "
           "blocks 127.0.0.1:" +
           port + ", then open Kinovent again.";
}

}  // namespace studio
