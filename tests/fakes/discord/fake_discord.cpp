/*
 * Plays the far end of a local pipe: one thread accepts a connection, reads length-prefixed frames
 * from it and performs lists of actions in answer, while callers script replies and look at what
 * arrived. Each pass of that thread runs a pending immediate reply, or accepts when nothing is
 * open, or reads one frame, whose opcode decides whether an answer follows. The open connection
 * and the last nonce are used by that thread without a lock; the reply queues, recorded frames and
 * connection state are shared under one mutex. The observer is called on that thread with the
 * mutex released.
 */
#include "fake_discord.hpp"

#include <algorithm>

namespace fake {

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The fake guards itself against a runaway peer too.
constexpr std::uint32_t kLargestAccepted = 8u << 20;

// Both numbers go out least significant byte first whatever the machine's own order, opcode in
// bytes 0 to 3 and length in 4 to 7. A length of 300 (0x12C) becomes 2C 01 00 00.
std::string header(std::uint32_t opcode, std::uint32_t length) {
    std::string out(8, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = char((opcode >> (8 * i)) & 0xFF);
        out[4 + i] = char((length >> (8 * i)) & 0xFF);
    }
    return out;
}

std::uint32_t littleEndian(const char* in) {
    std::uint32_t value = 0;
    // Without the unsigned cast, a byte of 0x80 or more would be sign-extended where char is
    // signed and set all the higher bits.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

Json nonceValue(const std::string& nonce) { return nonce.empty() ? Json(nullptr) : Json(nonce); }

}  // namespace

Result<Reply> replyFromJson(const Json& actions) {
    // A new Action::Kind needs an entry here to be reachable from JSON, and a case in perform.
    static const std::vector<std::pair<std::string, Action::Kind>> kinds = {
        {"ready", Action::Ready}, {"ack", Action::Ack},           {"reject", Action::Reject},
        {"ping", Action::Ping},   {"close", Action::Close},       {"oversize", Action::Oversize},
        {"junk", Action::Junk},   {"raw", Action::Raw},           {"hangup", Action::Hangup},
    };
    if (!actions.is_array()) return Error{"a reply is an array of actions"};
    Reply reply;
    for (const auto& item : actions) {
        Action action;
        const std::string kind = item.value("kind", "");
        auto found = std::find_if(kinds.begin(), kinds.end(), [&](const auto& k) { return k.first == kind; });
        // One unknown or missing kind refuses the whole list, so a script is never half accepted.
        if (found == kinds.end()) return Error{"unknown action " + kind};
        action.kind = found->second;
        action.text = item.value("text", "");
        action.opcode = item.value("opcode", 0u);
        action.length = item.value("length", 0u);
        action.count = item.value("count", 1);
        reply.push_back(action);
    }
    return reply;
}

Result<std::unique_ptr<FakeDiscord>> FakeDiscord::start(const std::string& name, Observer observer) {
    TRY(auto listener, platform::listenLocalPipe(name));
    std::unique_ptr<FakeDiscord> fake(new FakeDiscord(std::move(listener), std::move(observer)));
    // The raw pointer stays good when the unique_ptr is moved to the caller, because the object
    // itself does not move and its destructor joins the thread.
    fake->thread_ = std::thread([raw = fake.get()] { raw->serve(); });
    return fake;
}

FakeDiscord::FakeDiscord(platform::LocalPipeListener listener, Observer observer)
    : listener_(std::move(listener)), observer_(std::move(observer)) {}

FakeDiscord::~FakeDiscord() {
    // The order matters: the thread uses both the connection and the listener, so they are closed
    // only after it has been joined.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    connection_.close();
    listener_.close();
}

void FakeDiscord::queue(Reply reply) {
    std::lock_guard lock(mutex_);
    replies_.push_back(std::move(reply));
}

// Only stores the reply; the serving thread performs it on a later pass, so nothing need have been
// sent when this returns. If no connection is open by then, the actions are dropped, not kept for
// the next one.
void FakeDiscord::act(Reply reply) {
    std::lock_guard lock(mutex_);
    actions_.push_back(std::move(reply));
}

std::vector<ReceivedFrame> FakeDiscord::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

int FakeDiscord::connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

bool FakeDiscord::connected() const {
    std::lock_guard lock(mutex_);
    return connected_;
}

bool FakeDiscord::waitUntil(
    const std::function<bool(const std::vector<ReceivedFrame>&, int, bool)>& condition,
    std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, so one that already holds returns at once.
    return changed_.wait_for(lock, timeout, [&] { return condition(received_, connections_, connected_); });
}

void FakeDiscord::serve() {
    while (!stopping_) {
        std::optional<Reply> now;
        {
            std::lock_guard lock(mutex_);
            if (!actions_.empty()) {
                now = std::move(actions_.front());
                actions_.pop_front();
            }
        }
        if (now) {
            // Performed with the mutex released, since a hangup or failed write ends in
            // dropConnection, which locks it again.
            perform(*now);
            continue;
        }
        if (!connection_.isOpen()) {
            auto accepted = listener_.accept(20ms);
            if (accepted.failed()) {
                // Keeps the loop from spinning if accept fails at once.
                std::this_thread::sleep_for(20ms);
                continue;
            }
            if (!accepted->isOpen()) continue;
            connection_ = std::move(*accepted);
            int number;
            {
                std::lock_guard lock(mutex_);
                // Count and flag change under one lock, so a waiter never sees the new number with
                // the old state.
                number = ++connections_;
                connected_ = true;
            }
            changed_.notify_all();
            if (observer_) observer_({{"event", "connected"}, {"connection", number}});
            continue;
        }
        auto readable = connection_.waitReadable(20ms);
        // A failed wait also leads to a read, where an error or an empty result drops the
        // connection.
        if (readable.failed() || *readable) readFrame();
    }
}

void FakeDiscord::readFrame() {
    std::string bytes;
    // Appends exactly `size` bytes, however short the single reads are. `size` counts down what is
    // missing, so the write position is the end minus `size`: for a 10-byte payload after the
    // header, a first read of 4 moves it from offset 8 to 12.
    auto readExactly = [&](std::size_t size) {
        std::size_t start = bytes.size();
        bytes.resize(start + size);
        while (size > 0) {
            auto got = connection_.read(bytes.data() + bytes.size() - size, size);
            if (got.failed() || *got == 0) return false;
            size -= *got;
        }
        return true;
    };
    if (!readExactly(8)) return dropConnection();
    const std::uint32_t opcode = littleEndian(bytes.data());
    const std::uint32_t length = littleEndian(bytes.data() + 4);
    // The limit is tested first, so an excessive declared length is refused before the buffer
    // grows to it.
    if (length > kLargestAccepted || !readExactly(length)) return dropConnection();

    ReceivedFrame frame;
    frame.opcode = opcode;
    frame.payload = bytes.substr(8);
    frame.bytes = bytes;
    if (opcode == 1) {
        Json parsed = Json::parse(frame.payload, nullptr, false);
        const Json* nonce = parsed.is_object() && parsed.contains("nonce") ? &parsed["nonce"] : nullptr;
        // A payload that is not JSON, or has no string nonce, clears the previous one, and a later
        // Ack or Reject then carries null.
        lastNonce_ = nonce && nonce->is_string() ? nonce->get<std::string>() : "";
    }
    std::optional<Reply> reply;
    {
        std::lock_guard lock(mutex_);
        frame.connection = connections_;
        received_.push_back(frame);
        // Other opcodes are recorded but use up no queued reply. A queued empty reply still counts
        // as one, which suppresses the default answer.
        if (opcode == 0 || opcode == 1) {
            if (!replies_.empty()) {
                reply = std::move(replies_.front());
                replies_.pop_front();
            } else {
                Action answer;
                answer.kind = opcode == 0 ? Action::Ready : Action::Ack;
                reply = Reply{answer};
            }
        }
    }
    changed_.notify_all();
    if (observer_) {
        observer_({{"event", "frame"},
                   {"connection", frame.connection},
                   {"opcode", opcode},
                   {"payload", Json::parse(frame.payload, nullptr, false, true).is_discarded()
                                   ? Json(nullptr)
                                   : Json(frame.payload)}});
    }
    if (reply) perform(*reply);
}

void FakeDiscord::send(std::uint32_t opcode, const std::string& payload) {
    sendBytes(header(opcode, std::uint32_t(payload.size())) + payload);
}

void FakeDiscord::sendBytes(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size() && connection_.isOpen()) {
        auto put = connection_.write(bytes.data() + sent, bytes.size() - sent);
        // A write may take only part of the bytes; one that fails or takes none ends the
        // connection.
        if (put.failed() || *put == 0) return dropConnection();
        sent += *put;
    }
}

void FakeDiscord::perform(const Reply& reply) {
    for (const Action& action : reply) {
        // Checked before each action because the one before may have closed the pipe: after a
        // Hangup the rest of the list is skipped.
        if (!connection_.isOpen()) return;
        switch (action.kind) {
            case Action::Ready:
                send(1, Json{{"cmd", "DISPATCH"},
                             {"data", {{"v", 1}, {"user", {{"id", "1"}, {"username", "fake"}}}}},
                             {"evt", "READY"},
                             {"nonce", nullptr}}
                            .dump());
                break;
            case Action::Ack:
                send(1, Json{{"cmd", "SET_ACTIVITY"}, {"data", nullptr}, {"evt", nullptr}, {"nonce", nonceValue(lastNonce_)}}
                            .dump());
                break;
            case Action::Reject:
                send(1, Json{{"cmd", "SET_ACTIVITY"},
                             {"data", {{"code", 4000}, {"message", action.text}}},
                             {"evt", "ERROR"},
                             {"nonce", nonceValue(lastNonce_)}}
                            .dump());
                break;
            case Action::Ping: send(3, action.text); break;
            case Action::Close: send(2, Json{{"code", 4000}, {"message", "closed by the fake"}}.dump()); break;
            // No payload follows, so a peer that reads on would take the bytes of any later action
            // as this frame's body.
            case Action::Oversize: sendBytes(header(1, action.length)); break;
            case Action::Junk:
                for (int i = 0; i < action.count; ++i)
                    send(1, Json{{"cmd", "DISPATCH"}, {"data", Json::object()}, {"evt", "NOTIFICATION_CREATE"}, {"nonce", nullptr}}
                                .dump());
                break;
            case Action::Raw: send(action.opcode, action.text); break;
            case Action::Hangup: dropConnection(); break;
        }
    }
}

void FakeDiscord::dropConnection() {
    // Makes repeated calls harmless and reports each disconnect once.
    if (!connection_.isOpen()) return;
    connection_.close();
    {
        std::lock_guard lock(mutex_);
        connected_ = false;
    }
    changed_.notify_all();
    if (observer_) observer_({{"event", "disconnected"}});
}

}  // namespace fake
