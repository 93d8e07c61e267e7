#pragma once
// Blocking calls over Asio's asynchronous operations, so that one deadline
// on a beast::tcp_stream covers every read and write of a DevTools
// exchange. Each caller owns its io_context; nothing here is shared.
#include <boost/asio/io_context.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <string>

namespace host::devtools {

// Starts one asynchronous operation with a completion handler and runs the
// io_context until it has completed; returns its error code.
template <class Start>
boost::system::error_code await(boost::asio::io_context& io, Start&& start) {
    boost::system::error_code result = boost::asio::error::would_block;
    start([&result](boost::system::error_code ec, auto&&...) { result = ec; });
    io.restart();
    io.run();
    return result;
}

// await, for one step of an exchange that must end by `deadline` however
// the peer behaves: a step started after it fails at once with a time-out,
// and a running one is cut off at it. (The stream's own timer alone is not
// enough: a read that always finds data waiting completes before the timer
// is seen.)
template <class Stream, class Start>
boost::system::error_code awaitUntil(boost::asio::io_context& io, Stream& stream,
                                     std::chrono::steady_clock::time_point deadline, Start&& start) {
    if (std::chrono::steady_clock::now() >= deadline) return boost::beast::error::timeout;
    stream.expires_at(deadline);
    return await(io, std::forward<Start>(start));
}

// The text an I/O error is reported with: the end of the peer's stream is
// "EOF" and a passed deadline "i/o timeout", the system's text otherwise.
std::string ioErrorText(const boost::system::error_code& ec);

}  // namespace host::devtools
