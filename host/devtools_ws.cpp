/*
 * A small blocking WebSocket client for DevTools commands. dial connects and shakes hands; call
 * sends one JSON command as a text frame and reads messages until the reply with its id arrives.
 * All incoming bytes pass through buffered_, which fill extends and take consumes, so bytes read
 * beyond the current head or frame wait there for the next step. Network operations go through
 * step and so end by deadline_, which dial sets first for connecting and then once for everything
 * after.
 */
#include "devtools_ws.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <charconv>

#include "../common/encoding.hpp"
#include "../common/platform/system.hpp"
#include "devtools_io.hpp"

namespace host::devtools {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// The reader's chunk: at most this much is taken from the connection at once.
constexpr std::size_t kReadChunk = 4096;
// A response head longer than this is not a DevTools handshake reply.
constexpr std::size_t kHeadLimit = 64 * 1024;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, independent of the locale, which is enough for header names.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

struct ResponseHead {
    int status = 0;
    std::string accept;
};

// "HTTP/1.1 101 Switching Protocols" and its header lines; the first
// Sec-WebSocket-Accept header is the one that counts.
std::optional<ResponseHead> parseHead(std::string_view head) {
    ResponseHead out;
    bool first = true;
    bool haveAccept = false;
    while (!head.empty()) {
        auto end = head.find("\r\n");
        auto line = head.substr(0, end);
        // A last line without a line break consumes the rest, so the loop always ends.
        head = end == std::string_view::npos ? std::string_view{} : head.substr(end + 2);
        if (first) {
            first = false;
            if (!line.starts_with("HTTP/")) return std::nullopt;
            auto space = line.find(' ');
            if (space == std::string_view::npos) return std::nullopt;
            auto code = line.substr(space + 1, 3);
            auto [p, ec] = std::from_chars(code.data(), code.data() + code.size(), out.status);
            // All three characters must be read as the number: "101" passes, while "10 " leaves
            // the space unread and is refused.
            if (ec != std::errc{} || p != code.data() + 3 || code.size() != 3) return std::nullopt;
            continue;
        }
        if (line.empty()) break;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        if (!haveAccept && equalsIgnoringCase(trimSpaces(line.substr(0, colon)), "Sec-WebSocket-Accept")) {
            out.accept = std::string(trimSpaces(line.substr(colon + 1)));
            haveAccept = true;
        }
    }
    return out;
}

std::uint64_t bigEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    // The loop variable is unsigned so that bytes from 0x80 up are not sign-extended; 01 00 gives
    // 256.
    for (unsigned char b : bytes) value = (value << 8) | b;
    return value;
}

}  // namespace

// The value a WebSocket server must return for this key: the protocol's fixed GUID is appended,
// then hashed and encoded.
std::string acceptFor(std::string_view key) {
    return encoding::base64(platform::sha1(std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
}

// Builds one complete masked client frame. maskKey must hold four bytes, since the payload is
// XORed with them in turn.
std::string encodeFrame(std::uint8_t opcode, std::string_view payload, std::string_view maskKey) {
    std::string out;
    // The largest head is 14 bytes: 2 fixed, 8 of extended length and 4 of mask key.
    out.reserve(payload.size() + 14);
    // The top bit marks the final frame; messages are never split on sending.
    out += char(0x80 | opcode);
    const std::uint64_t length = payload.size();
    // The shortest length form is used: 125 fits the second byte, 126 becomes FE 00 7E, and 65536
    // needs FF with eight length bytes. The top bit of the second byte says that the payload is
    // masked.
    if (length < 126) {
        out += char(0x80 | length);
    } else if (length <= 0xFFFF) {
        out += char(0xFE);
        out += char(length >> 8);
        out += char(length & 0xFF);
    } else {
        out += char(0xFF);
        for (int shift = 56; shift >= 0; shift -= 8) out += char((length >> shift) & 0xFF);
    }
    out += maskKey;
    for (size_t i = 0; i < payload.size(); ++i) out += char(payload[i] ^ maskKey[i % 4]);
    return out;
}

Ws::Ws() : stream_(io_) {}

template <class Start>
boost::system::error_code Ws::step(Start&& start) {
    return awaitUntil(io_, stream_, deadline_, std::forward<Start>(start));
}

Ws::~Ws() {
    close();
}

// May run twice, as after a failed handshake and again in the destructor, because errors on a
// closed socket are ignored. No close frame is sent.
void Ws::close() {
    boost::system::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.socket().close(ignored);
}

Result<std::unique_ptr<Ws>> Ws::dial(const std::string& address, const std::string& path, WsTiming timing) {
    std::unique_ptr<Ws> ws(new Ws());
    auto colon = address.rfind(':');
    boost::system::error_code ec;
    // Without a colon the host part is empty, which make_address refuses, so such an address ends
    // in the error below. Host names are refused too, as nothing is looked up.
    auto ip = asio::ip::make_address(address.substr(0, colon == std::string::npos ? 0 : colon), ec);
    unsigned port = 0;
    auto portText = colon == std::string::npos ? std::string_view{} : std::string_view(address).substr(colon + 1);
    auto [p, pec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec || pec != std::errc{} || p != portText.data() + portText.size() || port > 65535)
        return Error{"invalid DevTools address " + address};

    ws->deadline_ = std::chrono::steady_clock::now() + timing.connect;
    ec = ws->step([&](auto handler) {
        ws->stream_.async_connect(tcp::endpoint(ip, static_cast<unsigned short>(port)), handler);
    });
    if (ec) return Error{ioErrorText(ec)};
    // From here on one deadline covers the whole life of the connection.
    ws->deadline_ = std::chrono::steady_clock::now() + timing.deadline;

    if (auto shaken = ws->handshake(address, path); shaken.failed()) {
        ws->close();
        return shaken.error();
    }
    return ws;
}

Status Ws::handshake(const std::string& address, const std::string& path) {
    TRY(auto keyBytes, platform::randomBytes(16));
    const std::string key = encoding::base64(keyBytes);
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + address +
                                "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                                "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // The request is a local string that the write only refers to; that works because step returns
    // after the operation has completed.
    auto ec = step([&](auto handler) { asio::async_write(stream_, asio::buffer(request), handler); });
    if (ec) return Error{kHandshakeFailed};

    size_t headEnd;
    while ((headEnd = buffered_.find("\r\n\r\n")) == std::string::npos) {
        if (buffered_.size() > kHeadLimit) return Error{kHandshakeFailed};
        // Asks for one byte more than is there, which forces at least one further read in each
        // round.
        if (fill(buffered_.size() + 1).failed()) return Error{kHandshakeFailed};
    }
    // Two bytes past headEnd keep the line break of the last header line. parseHead copies what it
    // keeps, so the erase below does not affect its result.
    auto head = parseHead(std::string_view(buffered_).substr(0, headEnd + 2));
    // Bytes after the head stay buffered: they are the first frames.
    buffered_.erase(0, headEnd + 4);
    // The accept value must match the key sent just now, which shows that the peer really took up
    // this handshake.
    if (!head || head->status != 101 || head->accept != acceptFor(key)) return Error{kHandshakeFailed};
    return {};
}

// Reads until at least count bytes are buffered; a read may bring more, and the surplus stays for
// later calls.
Status Ws::fill(std::size_t count) {
    char chunk[kReadChunk];
    while (buffered_.size() < count) {
        std::size_t got = 0;
        auto ec = step([&](auto handler) {
            stream_.async_read_some(asio::buffer(chunk),
                                    [&got, handler](boost::system::error_code e, std::size_t n) mutable {
                                        // await passes on only the error code, so the byte count
                                        // is picked up here on the way.
                                        got = n;
                                        handler(e);
                                    });
        });
        // Appended before the error check, so that bytes delivered together with an error are
        // kept.
        buffered_.append(chunk, got);
        if (ec) return Error{ioErrorText(ec)};
    }
    return {};
}

// Removes exactly count bytes, or none if fill fails. A count of 0 gives an empty string without
// reading.
Result<std::string> Ws::take(std::size_t count) {
    RETURN_IF_FAILED(fill(count));
    std::string out = buffered_.substr(0, count);
    buffered_.erase(0, count);
    return out;
}

Status Ws::frame(std::uint8_t opcode, std::string_view payload) {
    // Every frame gets a fresh random mask, as the protocol asks of clients.
    TRY(auto mask, platform::randomBytes(4));
    const std::string bytes = encodeFrame(opcode, payload, mask);
    auto ec = step([&](auto handler) { asio::async_write(stream_, asio::buffer(bytes), handler); });
    if (ec) return Error{ioErrorText(ec)};
    return {};
}

// Returns the next complete text message, joining fragments: "Hel" without the final bit and then
// a continuation "lo" with it give "Hello". Control frames may arrive between fragments and leave
// the assembled text untouched.
Result<std::string> Ws::message() {
    std::string assembled;
    for (;;) {
        TRY(auto head, take(2));
        const bool fin = head[0] & 0x80;
        const std::uint8_t opcode = head[0] & 0x0F;
        const bool masked = head[1] & 0x80;
        std::uint64_t length = head[1] & 0x7F;
        // 126 and 127 are not lengths but markers for a 2-byte or 8-byte length that follows.
        if (length == 126 || length == 127) {
            auto extended = take(length == 126 ? 2 : 8);
            if (extended.failed()) return Error{kInvalidResponse};
            length = bigEndian(*extended);
        }
        // Checked before the payload is read, so a huge announced length costs no memory and
        // cannot overflow the sum below.
        if (length > kFrameLimit) return Error{kInvalidResponse};
        const bool data = opcode == kContinuation || opcode == kText;
        if (data && assembled.size() + length > kMessageLimit) return Error{kInvalidResponse};
        std::string maskKey;
        if (masked) {
            TRY(auto key, take(4));
            maskKey = key;
        }
        TRY(auto payload, take(static_cast<std::size_t>(length)));
        if (masked)
            for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ maskKey[i % 4]);

        switch (opcode) {
            case kContinuation:
            case kText:
                assembled += payload;
                if (fin) return assembled;
                break;
            case kClose:
                // The same text that ioErrorText gives for a dropped connection, so callers see
                // one kind of ending.
                return Error{"EOF"};
            case kPing:
                (void)frame(kPong, payload);  // a lost pong is not this reader's failure
                break;
            default:
                break;  // binary, pong and reserved opcodes are not for us
        }
    }
}

// Sends one command and waits for its reply. A null result means the caller wants only success or
// failure.
Status Ws::call(std::string_view method, const nlohmann::ordered_json& params, nlohmann::json* result) {
    const auto id = ++id_;
    nlohmann::ordered_json command;
    command["id"] = id;
    command["method"] = method;
    command["params"] = params;
    RETURN_IF_FAILED(frame(kText, command.dump()));

    for (;;) {
        // Events and replies to other ids are skipped; the connection's deadline keeps this loop
        // from running on forever.
        TRY(auto text, message());
        // Parsing with exceptions off turns malformed text into a discarded value, which is
        // skipped as well.
        auto reply = nlohmann::json::parse(text, nullptr, false);
        if (reply.is_discarded() || !reply.is_object()) continue;
        auto replyId = reply.find("id");
        // The type is tested before the conversion, which would throw on an id that is not a
        // number.
        if (replyId == reply.end() || !replyId->is_number_integer() || replyId->get<std::int64_t>() != id) continue;

        if (auto error = reply.find("error"); error != reply.end() && !error->is_null()) {
            // If the error is not an object, its end iterator stands for a missing message, so
            // both cases end in kInvalidResponse.
            auto message = error->is_object() ? error->find("message") : error->end();
            if (message != error->end() && message->is_string()) return Error{message->get<std::string>()};
            return Error{kInvalidResponse};
        }
        if (result) {
            auto value = reply.find("result");
            // A missing result is an error only for callers that asked for one.
            if (value == reply.end()) return Error{kInvalidResponse};
            *result = *value;
        }
        return {};
    }
}

}  // namespace host::devtools
