#include "devtools_http.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <charconv>
#include <limits>

#include "devtools_io.hpp"

namespace host::devtools {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

std::string ioErrorText(const boost::system::error_code& ec) {
    if (ec == asio::error::eof || ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message)
        return "EOF";
    if (ec == beast::error::timeout) return "i/o timeout";
    return ec.message();
}

namespace {

// Room for a reply head and the body bytes between two reads.
constexpr std::size_t kReadBufferLimit = 64 * 1024;

struct Url {
    std::string host;
    unsigned short port = 0;
    std::string target;
};

// Only what DevTools addresses look like: http://<IPv4 or name>:<port>/path.
Result<Url> parseUrl(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return Error{"unsupported address " + std::string(url)};
    auto rest = url.substr(scheme.size());
    auto slash = rest.find('/');
    auto hostPort = rest.substr(0, slash);
    Url out;
    out.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    auto colon = hostPort.rfind(':');
    if (colon == std::string_view::npos) return Error{"missing port in address " + std::string(url)};
    out.host = std::string(hostPort.substr(0, colon));
    auto portText = hostPort.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (portText.empty() || ec != std::errc{} || end != portText.data() + portText.size() || value > 65535)
        return Error{"invalid port in address " + std::string(url)};
    out.port = static_cast<unsigned short>(value);
    return out;
}

}  // namespace

Result<std::string> httpGet(std::string_view url, std::chrono::milliseconds limit) {
    TRY(auto parsed, parseUrl(url));

    asio::io_context io;
    beast::tcp_stream stream(io);
    // One deadline for the whole request: connection, request and reply.
    const auto deadline = std::chrono::steady_clock::now() + limit;

    // DevTools listens on a numeric loopback address; there is nothing to
    // look up.
    boost::system::error_code ec;
    auto address = asio::ip::make_address(parsed.host, ec);
    if (ec) return Error{"invalid host in address " + std::string(url)};
    const tcp::endpoint endpoint(address, parsed.port);
    ec = awaitUntil(io, stream, deadline, [&](auto handler) { stream.async_connect(endpoint, handler); });
    if (ec) return Error{ioErrorText(ec)};

    bhttp::request<bhttp::empty_body> request{bhttp::verb::get, parsed.target, 11};
    request.set(bhttp::field::host, parsed.host + ":" + std::to_string(parsed.port));
    ec = awaitUntil(io, stream, deadline, [&](auto handler) { bhttp::async_write(stream, request, handler); });
    if (ec) return Error{ioErrorText(ec)};

    // Bounded, so that a head or a chunk header that never ends fails once
    // it fills the buffer instead of growing it.
    beast::flat_buffer buffer(kReadBufferLimit);
    bhttp::response_parser<bhttp::buffer_body> parser;
    // The cut-off below is ours. (An empty limit would refuse every body
    // with a length in this Beast version.)
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    ec = awaitUntil(io, stream, deadline, [&](auto handler) { bhttp::async_read_header(stream, buffer, parser, handler); });
    if (ec) return Error{ioErrorText(ec)};
    const unsigned status = parser.get().result_int();
    if (status != 200) return Error{"HTTP " + std::to_string(status)};

    // Read the body straight into its place, up to the cut-off; whatever
    // follows is never read.
    std::string body(kReplyCutoff, '\0');
    std::size_t got = 0;
    while (!parser.is_done() && got < kReplyCutoff) {
        parser.get().body().data = body.data() + got;
        parser.get().body().size = kReplyCutoff - got;
        ec = awaitUntil(io, stream, deadline, [&](auto handler) { bhttp::async_read(stream, buffer, parser, handler); });
        if (ec == bhttp::error::need_buffer) ec = {};
        if (ec) return Error{ioErrorText(ec)};
        got = kReplyCutoff - parser.get().body().size;
    }
    body.resize(got);
    return body;
}

Result<nlohmann::json> jsonGet(std::string_view url, std::chrono::milliseconds limit) {
    TRY(auto body, httpGet(url, limit));
    try {
        return nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return Error{e.what()};
    }
}

}  // namespace host::devtools
