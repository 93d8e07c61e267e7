// What the browser sends on the DevTools WebSocket after the handshake: a
// peer on loopback answers the upgrade, sends the input and closes, and the
// client reads messages until the connection ends.
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "host/devtools_ws.hpp"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

class Peer {
public:
    Peer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
        thread_ = std::thread([this] { serve(); });
    }
    unsigned short port() const { return acceptor_.local_endpoint().port(); }
    // The bytes the next connection receives after the handshake reply.
    void next(std::string frames) {
        std::lock_guard lock(mutex_);
        frames_ = std::move(frames);
    }

private:
    void serve() {
        for (;;) {
            tcp::socket socket(io_);
            boost::system::error_code ec;
            acceptor_.accept(socket, ec);
            if (ec) continue;
            asio::streambuf head;
            asio::read_until(socket, head, "\r\n\r\n", ec);
            if (ec) continue;
            std::string request(asio::buffers_begin(head.data()), asio::buffers_end(head.data()));
            auto at = request.find("Sec-WebSocket-Key: ");
            if (at == std::string::npos) continue;
            auto key = request.substr(at + 19, request.find("\r\n", at) - at - 19);
            std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Accept: " +
                                host::devtools::acceptFor(key) + "\r\n\r\n";
            {
                std::lock_guard lock(mutex_);
                reply += frames_;
            }
            asio::write(socket, asio::buffer(reply), ec);
            socket.shutdown(tcp::socket::shutdown_send, ec);
            // The client closes first, so its side keeps the closed
            // connection's state and the listening port stays clean.
            char sink[4096];
            while (!ec) socket.read_some(asio::buffer(sink), ec);
        }
    }

    asio::io_context io_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::mutex mutex_;
    std::string frames_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Peer* peer = new Peer();  // lives as long as the process
    peer->next(std::string(reinterpret_cast<const char*>(data), size));
    auto ws = host::devtools::Ws::dial("127.0.0.1:" + std::to_string(peer->port()), "/devtools/browser/fuzz");
    if (ws.failed()) return 0;
    for (int messages = 0; messages < 64 && (*ws)->message().ok(); ++messages) {
    }
    return 0;
}
