/*
 * Plays the DevTools side of a browser on a loopback port, answering properly or misbehaving as
 * its Script says. start() opens the port and an accept thread, which gives each connection a
 * thread of its own. A connection is either one HTTP request, such as the target list, or a
 * WebSocket session whose commands go through answer(). These threads share the targets, window
 * state, records, sockets and thread list under mutex_. stop() wakes and joins them, and the
 * destructor calls it.
 */
#include "fake_browser.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fstream>

#include "common/encoding.hpp"
#include "common/platform/system.hpp"
#include "common/studio.hpp"

namespace fake {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kStudio = studio::kAddress;
// The largest frame the host takes: a flood of these grows a message fast.
constexpr std::size_t kFloodFrame = 4 * 1024 * 1024;

// A missing or null key leaves `into` as it was, so the Script defaults stand. A value of the
// wrong type makes get() throw.
template <class T>
void take(const json& j, const char* name, T& into) {
    if (auto it = j.find(name); it != j.end() && !it->is_null()) into = it->get<T>();
}

std::string lower(std::string text) {
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return text;
}

// The value of a request header, or empty.
std::string header(const std::string& head, const std::string& name) {
    // The leading line break ties the match to the start of a header line, so the name can't match
    // inside a value or in the request line.
    const std::string wanted = "\r\n" + lower(name) + ":";
    // Lowering changes no lengths, so a position found here also fits `head`, from which the value
    // is cut with its case kept.
    const std::string low = lower(head);
    auto at = low.find(wanted);
    if (at == std::string::npos) return {};
    auto start = at + wanted.size();
    auto end = head.find("\r\n", start);
    auto value = head.substr(start, end - start);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// Unmasked server frame.
std::string serverFrame(std::uint8_t firstByte, const std::string& payload) {
    std::string out(1, char(firstByte));
    const std::uint64_t n = payload.size();
    // The length takes the shortest of three forms, high byte first. A payload of 300 bytes gives
    // 126, 0x01, 0x2C; one of 65536 gives 127 and eight length bytes.
    if (n < 126) {
        out += char(n);
    } else if (n <= 0xFFFF) {
        out += char(126);
        out += char(n >> 8);
        out += char(n & 0xFF);
    } else {
        out += char(127);
        for (int shift = 56; shift >= 0; shift -= 8) out += char((n >> shift) & 0xFF);
    }
    return out + payload;
}

// Keeps bytes read beyond the current request in a buffer owned by the caller. serve and
// serveWebSocket each build a Reader on the same buffer, so frames that arrive together with the
// handshake are not lost.
struct Reader {
    tcp::socket& socket;
    std::string& buffered;
    bool fill(size_t count) {
        char chunk[8192];
        // One read may bring more than was asked for, and the surplus stays in `buffered`. End of
        // stream counts as an error too.
        while (buffered.size() < count) {
            boost::system::error_code ec;
            auto n = socket.read_some(asio::buffer(chunk), ec);
            if (ec) return false;
            buffered.append(chunk, n);
        }
        return true;
    }
    // All or nothing: on failure `out` is untouched and the bytes that did arrive stay buffered.
    bool take(size_t count, std::string& out) {
        if (!fill(count)) return false;
        out = buffered.substr(0, count);
        buffered.erase(0, count);
        return true;
    }
};

bool send(tcp::socket& socket, const std::string& bytes) {
    boost::system::error_code ec;
    // asio::write returns only when every byte is written or an error occurs, so true means the
    // whole of `bytes` was handed over.
    asio::write(socket, asio::buffer(bytes), ec);
    return !ec;
}

// Sends `bytes` again and again until the peer goes or the fake stops.
void flood(tcp::socket& socket, const std::string& bytes, const std::atomic<bool>& stopping) {
    // `stopping` is looked at only between sends. A send stuck on a peer that doesn't read ends
    // when stop() shuts the socket down.
    while (!stopping && send(socket, bytes)) {
    }
}

}  // namespace

// Keys not named here are ignored, and absent ones keep the defaults of Script.
Script Script::fromJson(const json& j) {
    Script s;
    take(j, "portFile", s.portFile);
    take(j, "portFileText", s.portFileText);
    take(j, "portFileDelayMs", s.portFileDelayMs);
    take(j, "browserPath", s.browserPath);
    take(j, "targets", s.targets);
    take(j, "listStatus", s.listStatus);
    take(j, "listBody", s.listBody);
    take(j, "listDelayMs", s.listDelayMs);
    take(j, "listChunkFlood", s.listChunkFlood);
    take(j, "windowId", s.windowId);
    take(j, "windowState", s.windowState);
    take(j, "applyDelayMs", s.applyDelayMs);
    take(j, "refuseStateChange", s.refuseStateChange);
    take(j, "commandErrors", s.commandErrors);
    take(j, "handshake", s.handshake);
    take(j, "eventBeforeReply", s.eventBeforeReply);
    take(j, "pingInReply", s.pingInReply);
    take(j, "fragmentReply", s.fragmentReply);
    take(j, "oversizedFrame", s.oversizedFrame);
    take(j, "badLength", s.badLength);
    take(j, "closeOn", s.closeOn);
    take(j, "dropOn", s.dropOn);
    take(j, "silent", s.silent);
    take(j, "garbageReplies", s.garbageReplies);
    take(j, "continuationFlood", s.continuationFlood);
    take(j, "eventFlood", s.eventFlood);
    take(j, "timeline", s.timeline);
    return s;
}

FakeBrowser::FakeBrowser(Script script, std::filesystem::path userDataDir)
    : script_(std::move(script)), userDataDir_(std::move(userDataDir)), acceptor_(io_) {
    // Null targets mean one default page at the studio address, while an explicit empty array
    // means a browser with no targets.
    targets_ = script_.targets.is_null()
                   ? json::array({{{"id", "STUDIO-TARGET"}, {"type", "page"}, {"url", kStudio}, {"title", "Kinovent"}}})
                   : script_.targets;
    // A copy, so window commands change the live state and leave the script alone.
    state_ = script_.windowState;
}

FakeBrowser::~FakeBrowser() {
    stop();
}

void FakeBrowser::start() {
    // Port 0 lets the system pick a free one, which is read back after the bind.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // The socket already listens here, so a client told of the port can connect even before the
    // accept thread runs.
    record({{"kind", "listening"}, {"port", port_}});
    acceptThread_ = std::thread([this] { acceptLoop(); });
    if (!script_.portFile) return;
    // Without a delay the file is written on the calling thread and is there when start() returns.
    if (script_.portFileDelayMs <= 0) return writePortFile();
    portFileThread_ = std::thread([this] {
        // Sleeps in short steps so that stop() need not wait out a long delay. A delay of 25 takes
        // three steps, at least 30 ms.
        for (int waited = 0; waited < script_.portFileDelayMs && !stopping_; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!stopping_) writePortFile();
    });
}

void FakeBrowser::writePortFile() {
    std::string text = script_.portFileText;
    // The default text is the port on one line and the browser path on the next. A scripted text
    // has its first {port} filled in, or goes out as it is when it has none.
    if (text.empty()) {
        text = std::to_string(port_) + "\n" + script_.browserPath + "\n";
    } else if (auto at = text.find("{port}"); at != std::string::npos) {
        text.replace(at, 6, std::to_string(port_));
    }
    // Whole or not at all, as a reader polling it expects.
    auto file = userDataDir_ / "DevToolsActivePort";
    auto temp = userDataDir_ / "DevToolsActivePort.tmp";
    {
        // The inner block closes the stream, so the text is flushed before the rename. The
        // directory must exist already, since nothing here creates it.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::filesystem::rename(temp, file);
}

void FakeBrowser::stop() {
    // The first call does the work and later ones return at once, so the destructor may follow an
    // explicit stop().
    if (stopping_.exchange(true)) return;
    if (acceptThread_.joinable()) {
        // Wakes the blocking accept.
        boost::system::error_code ec;
        asio::io_context io;
        tcp::socket waker(io);
        waker.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ec);
        // Joined before the sockets are shut down: from here on no new connection is added to the
        // lists below.
        acceptThread_.join();
    }
    if (portFileThread_.joinable()) portFileThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        // Shutting down a socket ends the reads its thread may be blocked in, so that the joins
        // can finish.
        for (auto& s : sockets_) {
            boost::system::error_code ec;
            s->shutdown(tcp::socket::shutdown_both, ec);
        }
        // Moved out so the joins happen without the lock. The threads take mutex_ themselves in
        // record() and setWindowState(), and joining under it would deadlock.
        threads.swap(threads_);
    }
    for (auto& t : threads) t.join();
    boost::system::error_code ec;
    acceptor_.close(ec);
}

// Seen by the next list request and the next Browser.getWindowForTarget. A scripted listBody still
// wins over it in the list.
void FakeBrowser::setTargets(json targets) {
    std::lock_guard lock(mutex_);
    targets_ = std::move(targets);
}

std::string FakeBrowser::windowState() {
    std::lock_guard lock(mutex_);
    return state_;
}

void FakeBrowser::setWindowState(std::string state) {
    std::lock_guard lock(mutex_);
    state_ = std::move(state);
}

std::vector<json> FakeBrowser::records() {
    std::lock_guard lock(mutex_);
    return records_;
}

// Filters a snapshot taken by records(), so the lock is not held here and the order of arrival is
// kept.
std::vector<json> FakeBrowser::commands() {
    std::vector<json> out;
    for (auto& r : records())
        if (r["kind"] == "command") out.push_back(r);
    return out;
}

void FakeBrowser::record(json entry) {
    {
        std::lock_guard lock(mutex_);
        records_.push_back(entry);
    }
    // Called after the lock is released, so the callback may call records() or setTargets(). It
    // runs on whichever thread made the record, and connections may call it at the same time.
    if (onRecord) onRecord(entry);
}

void FakeBrowser::acceptLoop() {
    while (!stopping_) {
        auto socket = std::make_shared<tcp::socket>(io_);
        boost::system::error_code ec;
        acceptor_.accept(*socket, ec);
        // The connection that woke accept during stop() is dropped here and not served.
        if (stopping_) break;
        if (ec) continue;
        // Covers both lists, so stop() never finds a connection's thread without its socket.
        std::lock_guard lock(mutex_);
        sockets_.push_back(socket);
        threads_.emplace_back([this, socket] { serve(socket); });
    }
}

void FakeBrowser::serve(std::shared_ptr<tcp::socket> socket) {
    std::string buffered;
    Reader reader{*socket, buffered};
    size_t end;
    // Asking for one byte more than is buffered forces at least one read per turn. A head still
    // without its blank line past 65536 bytes is given up.
    while ((end = buffered.find("\r\n\r\n")) == std::string::npos)
        if (buffered.size() > 65536 || !reader.fill(buffered.size() + 1)) return;
    // Keeps the line break of the last header, which header() uses to find the end of the value.
    // What follows the blank line stays in `buffered`.
    const std::string head = buffered.substr(0, end + 2);
    buffered.erase(0, end + 4);

    // The key alone decides: a request without one, or with an empty one, is treated as plain
    // HTTP.
    if (!header(head, "Sec-WebSocket-Key").empty()) {
        serveWebSocket(*socket, head, buffered);
    } else {
        // The path is the second word of the request line: "GET /json/list HTTP/1.1" gives
        // "/json/list". A query string would stay part of it and miss the comparisons below.
        const auto pathStart = head.find(' ') + 1;
        const auto path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        record({{"kind", "list"}, {"path", path}});
        if (script_.listDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script_.listDelayMs));
        int status = 404;
        std::string body = "unknown path\n";
        const std::string exitPath = "/fake/exit/";
        if (path.rfind(exitPath, 0) == 0 && onExitRequest) {
            // Answers before the callback, so the client has its reply even if the callback
            // doesn't return. "/fake/exit/3" passes 3, and text that is no number passes 0.
            send(*socket, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            onExitRequest(std::atoi(path.substr(exitPath.size()).c_str()));
        }
        if ((path == "/json/list" || path == "/json") && script_.listChunkFlood) {
            // Opens a chunk of size 1 with an extension whose value never ends. The client gets no
            // body data, only a chunk header that keeps growing.
            send(*socket, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n1;x=");
            flood(*socket, std::string(64 * 1024, 'a'), stopping_);
            boost::system::error_code ec;
            socket->close(ec);
            return;
        }
        if (path == "/json/list" || path == "/json") {
            status = script_.listStatus;
            // setTargets() may replace the targets meanwhile. The lock ends with this block,
            // before the send.
            std::lock_guard lock(mutex_);
            body = script_.listBody.empty() ? targets_.dump(3) : script_.listBody;
        }
        send(*socket, "HTTP/1.1 " + std::to_string(status) +
                          " Fake\r\nContent-Type: application/json; charset=UTF-8\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    boost::system::error_code ec;
    socket->shutdown(tcp::socket::shutdown_send, ec);
    // Let the client read to the end before the socket goes.
    char sink[256];
    while (!socket->read_some(asio::buffer(sink), ec) && !ec) {
    }
    socket->close(ec);
}

// Runs one session on the connection's thread, taking commands strictly in order. Every return
// leads back to serve, which shuts the socket down.
void FakeBrowser::serveWebSocket(tcp::socket& socket, const std::string& head, std::string& buffered) {
    record({{"kind", "handshake"}, {"text", head + "\r\n"}});
    const std::string key = header(head, "Sec-WebSocket-Key");
    // The fixed suffix is the one the WebSocket standard sets. The client computes the same value
    // and compares, which is what "wrongAccept" puts to the test.
    const std::string accept = encoding::base64(platform::sha1(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"));
    const std::string& mode = script_.handshake;
    // The modes named here and below break the handshake, each in its own way. Any other value
    // gives a proper one.
    if (mode == "close") return;
    if (mode == "garbage") return (void)send(socket, "SSH-2.0-not-a-web-server\r\n\r\n");
    if (mode == "status400") return (void)send(socket, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    send(socket,
         "HTTP/1.1 101 WebSocket Protocol Handshake\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
             (mode == "wrongAccept" ? encoding::base64(platform::sha1("not the key")) : accept) + "\r\n\r\n");
    if (mode == "wrongAccept") return;

    Reader reader{socket, buffered};
    std::string message;
    for (;;) {
        std::string bytes;
        if (!reader.take(2, bytes)) return;
        const bool fin = bytes[0] & 0x80;
        const int opcode = bytes[0] & 0x0F;
        const bool masked = bytes[1] & 0x80;
        std::uint64_t length = bytes[1] & 0x7F;
        int form = 1;
        // 126 announces a 2-byte length and 127 an 8-byte one, high byte first: 0x01, 0x2C reads
        // as 300. `form` is recorded so a test can see which size the client chose.
        if (length >= 126) {
            form = length == 126 ? 2 : 8;
            if (!reader.take(size_t(form), bytes)) return;
            length = 0;
            for (unsigned char b : bytes) length = (length << 8) | b;
        }
        std::string mask;
        if (masked && !reader.take(4, mask)) return;
        std::string payload;
        if (!reader.take(size_t(length), payload)) return;
        // XOR with the repeating 4-byte mask undoes itself. Unmasked frames are taken as well and
        // show up as such in the record.
        if (masked)
            for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(payload[i] ^ mask[i % 4]);
        // Recorded before the opcode is looked at, so close, pong and skipped frames are listed
        // too.
        record({{"kind", "frame"},
                {"opcode", opcode},
                {"fin", fin},
                {"masked", masked},
                {"lengthForm", form},
                {"length", length}});

        if (opcode == 8) return;
        if (opcode == 10) {
            record({{"kind", "pong"}, {"payload", payload}});
            continue;
        }
        // Only text and continuation frames build a message. Others leave `message` alone, so they
        // may arrive between its fragments.
        if (opcode != 0 && opcode != 1) continue;
        message += payload;
        if (!fin) continue;
        // With exceptions off, bad JSON yields a discarded value. Such text, or an object without
        // a method, gets no reply.
        auto command = json::parse(message, nullptr, false);
        message.clear();
        if (command.is_discarded() || !command.is_object() || !command.contains("method")) continue;
        // Comes before the scripted failures, so commands() also lists commands that are never
        // answered.
        record({{"kind", "command"},
                {"id", command.value("id", json())},
                {"method", command["method"]},
                {"params", command.value("params", json())},
                {"text", command.dump()}});

        const std::string method = command["method"].get<std::string>();
        // From here the first switch that applies wins: `silent`, for example, hides all those
        // after it.
        if (script_.silent) continue;
        // 0x88 is a final close frame, and its payload 0x03E8 is status 1000, a normal closure.
        // `dropOn` ends the connection with no close frame at all.
        if (method == script_.closeOn) return (void)send(socket, serverFrame(0x88, std::string("\x03\xe8", 2)));
        if (method == script_.dropOn) return;
        if (script_.garbageReplies) {
            send(socket, serverFrame(0x81, "<html>not a DevTools reply"));
            continue;
        }
        if (script_.continuationFlood) {
            // Starts a text message without the final bit, then adds continuation frames that
            // never carry it either. Each frame keeps to the size limit while the message grows
            // without end.
            send(socket, serverFrame(0x01, "{\"id\":"));
            flood(socket, serverFrame(0x00, std::string(kFloodFrame, ' ')), stopping_);
            return;
        }
        if (script_.eventFlood) {
            // Each event is whole and valid but has no id, so the client stays busy without
            // getting its reply.
            flood(socket, serverFrame(0x81, R"({"method":"Target.targetInfoChanged","params":{}})"), stopping_);
            return;
        }
        if (script_.oversizedFrame) {
            // Announces 4 MiB + 1 bytes; the payload never comes.
            std::string frame = "\x81\x7f";
            const std::uint64_t n = 4 * 1024 * 1024 + 1;
            for (int shift = 56; shift >= 0; shift -= 8) frame += char((n >> shift) & 0xFF);
            send(socket, frame);
            // The connection stays open, so the client has only the announced length to go by.
            continue;
        }
        if (script_.badLength) {
            // 127 promises eight length bytes and just two follow before the connection ends. The
            // explicit size keeps the zero bytes in the string.
            send(socket, std::string("\x81\x7f\x00\x00", 4));
            return;
        }

        bool change = false;
        std::string newState;
        json reply = answer(command, change, newState);
        // answer() only reports the wanted state, because it holds mutex_ and setWindowState()
        // takes it too. With `refuseStateChange` the reply still reports success while the state
        // stays as it was.
        if (change && !script_.refuseStateChange) {
            if (script_.applyDelayMs <= 0) {
                setWindowState(newState);
            } else {
                // acceptLoop adds to the same list, hence the lock. The new thread uses `this`, so
                // it is kept there for stop() to join.
                std::lock_guard lock(mutex_);
                threads_.emplace_back([this, newState, delay = script_.applyDelayMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                    setWindowState(newState);
                });
            }
        }
        // Sends two messages the client must pass over: an event, and a reply to another id.
        // Command 7 gets one for 1007 first, and an id that is no number gets one for 0.
        if (script_.eventBeforeReply) {
            send(socket, serverFrame(0x81, json({{"method", "Target.targetInfoChanged"},
                                                 {"params", {{"targetInfo", {{"targetId", "STUDIO-TARGET"}}}}}})
                                               .dump()));
            send(socket,
                 serverFrame(0x81, json({{"id", reply["id"].is_number() ? reply["id"].get<std::int64_t>() + 1000 : 0},
                                         {"result", json::object()}})
                                       .dump()));
        }
        const std::string text = reply.dump();
        // At least one piece, and no more than there are bytes, so none is empty. A text of 50
        // bytes in 3 pieces goes out as 16, 16 and 18.
        const int pieces = std::max(1, std::min<int>(script_.fragmentReply, int(text.size())));
        const std::string ping = "fake-ping-" + reply["id"].dump();
        // An unsplit reply gets its ping in front. A split one gets it after the first piece,
        // since control frames may come between fragments.
        if (script_.pingInReply && pieces == 1) send(socket, serverFrame(0x89, ping));
        size_t at = 0;
        for (int i = 0; i < pieces; ++i) {
            size_t size = i == pieces - 1 ? text.size() - at : text.size() / size_t(pieces);
            // The first piece carries the text opcode and the last the final bit: three pieces
            // start with 0x01, 0x00 and 0x80, a single one with 0x81.
            const std::uint8_t first = std::uint8_t((i == pieces - 1 ? 0x80 : 0x00) | (i == 0 ? 1 : 0));
            send(socket, serverFrame(first, text.substr(at, size)));
            at += size;
            if (script_.pingInReply && i == 0 && pieces > 1) send(socket, serverFrame(0x89, ping));
        }
    }
}

// Builds the reply without changing any state. The two out arguments are set only by a valid
// Browser.setWindowBounds and are otherwise left alone.
json FakeBrowser::answer(const json& command, bool& changeState, std::string& newState) {
    const std::string method = command["method"].get<std::string>();
    const json params = command.value("params", json::object());
    json reply = {{"id", command.value("id", json())}};
    auto fail = [&](int code, const std::string& message) {
        reply["error"] = {{"code", code}, {"message", message}};
        return reply;
    };
    // Scripted errors come first, so they work for any method, known or not, and keep a state
    // change from happening.
    if (auto it = script_.commandErrors.find(method); it != script_.commandErrors.end())
        return fail(-32000, it->get<std::string>());

    std::lock_guard lock(mutex_);
    // Compared as JSON values, so a missing id or one given as a string doesn't match the number.
    const bool rightWindow = params.value("windowId", json()) == json(script_.windowId);
    json bounds = {{"left", 0}, {"top", 0}, {"width", 1440}, {"height", 900}, {"windowState", state_}};
    if (method == "Browser.getWindowForTarget") {
        for (const auto& t : targets_)
            if (t.is_object() && t.value("id", json()) == params.value("targetId", json())) {
                reply["result"] = {{"windowId", script_.windowId}, {"bounds", bounds}};
                return reply;
            }
        return fail(-32000, "No web contents for the given target id");
    }
    if (method == "Browser.getWindowBounds") {
        if (!rightWindow) return fail(-32000, "Browser window not found");
        reply["result"] = {{"bounds", bounds}};
        return reply;
    }
    if (method == "Browser.setWindowBounds") {
        if (!rightWindow) return fail(-32000, "Browser window not found");
        // Missing bounds or a missing state end up as null and are refused. Any string is accepted
        // as a state, and sizes or positions sent along are ignored.
        auto state = params.value("bounds", json::object()).value("windowState", json());
        if (!state.is_string()) return fail(-32602, "Invalid parameters");
        changeState = true;
        newState = state.get<std::string>();
        reply["result"] = json::object();
        return reply;
    }
    // -32601 is the JSON-RPC code for an unknown method.
    return fail(-32601, "'" + method + "' wasn't found");
}

}  // namespace fake
