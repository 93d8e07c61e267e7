/*
 * Exchanges framed JSON with the Discord client over a byte stream. rpcWrite and rpcRead move
 * whole frames; rpcWait builds on both, reading frames until the expected one arrives and
 * answering pings on the way. Received payloads are checked for nesting depth before they are
 * parsed. A failure can leave the stream in the middle of a frame, so the connection is not
 * reusable after one, and the caller has to drop it.
 */
#include "discord_ipc.hpp"

#include "discord_json.hpp"

namespace host::discord {

namespace {

// Writing JSON back out recurses once per level, so what the client sends is
// refused beyond this depth instead of risking the stack.
constexpr int kMaxNesting = 64;

// Shifting makes the result independent of the host's byte order: 300 is written as 2C 01 00 00.
void putLittleEndian(char* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = char((value >> (8 * i)) & 0xFF);
}

std::uint32_t getLittleEndian(const char* in) {
    std::uint32_t value = 0;
    // Without the unsigned char step, a byte of 0x80 or more could be sign-extended and set every
    // higher bit.
    for (int i = 0; i < 4; ++i) value |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    return value;
}

// A size of 0 succeeds without touching the pipe, which is how a frame with an empty payload is
// read.
Status readExactly(IpcStream& pipe, char* data, std::size_t size) {
    while (size > 0) {
        TRY(auto got, pipe.readSome(data, size));
        if (got == 0) return Error{kPipeEnded};
        data += got;
        size -= got;
    }
    return {};
}

// Whether brackets outside strings nest deeper than kMaxNesting.
bool nestsTooDeeply(std::string_view text) {
    // Works on the raw text, before any parsing. A stray closing bracket merely lowers the count;
    // the parser rejects such text afterwards.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is passed over, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The 64th open level is accepted, the 65th is not.
            if (++depth > kMaxNesting) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

Result<Json> decodePayload(const std::string& payload) {
    if (nestsTooDeeply(payload)) return Error{"Discord sent JSON nested too deeply"};
    try {
        return Json::parse(payload);
    } catch (const Json::exception& e) {
        return Error{e.what()};
    }
}

// The members of a received frame that matter here.
struct ReceivedFrame {
    std::string cmd;
    std::string evt;
    std::string nonce;
    std::string message;  // data.message
};

Status readFrameString(const Json& object, std::string_view name, std::string& out) {
    const Json* member = findMember(object, name);
    if (!member) return {};
    if (!member->is_string()) return Error{"Discord frame member " + std::string(name) + " is not a string"};
    out = member->get<std::string>();
    return {};
}

Result<ReceivedFrame> decodeFrame(const std::string& payload) {
    TRY(auto json, decodePayload(payload));
    ReceivedFrame frame;
    // A null payload yields a frame with empty members, which rpcWait skips as matching nothing.
    if (json.is_null()) return frame;
    if (!json.is_object()) return Error{"Discord frame is not a JSON object"};
    for (auto [name, out] : {std::pair{"cmd", &frame.cmd}, {"evt", &frame.evt}, {"nonce", &frame.nonce}}) {
        RETURN_IF_FAILED(readFrameString(json, name, *out));
    }
    if (const Json* data = findMember(json, "data")) {
        if (!data->is_object()) return Error{"Discord frame member data is not an object"};
        RETURN_IF_FAILED(readFrameString(*data, "message", frame.message));
    }
    return frame;
}

}  // namespace

// The default error handler would throw on text that is not UTF-8; this one substitutes the
// replacement character.
std::string compactJson(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string encodeFrame(std::uint32_t opcode, std::string_view payload) {
    std::string frame(8, '\0');
    putLittleEndian(frame.data(), opcode);
    // The length leaves out the header: for the payload {} it is 2, and the frame is 10 bytes.
    putLittleEndian(frame.data() + 4, std::uint32_t(payload.size()));
    frame.append(payload);
    return frame;
}

Status rpcWrite(IpcStream& pipe, std::uint32_t opcode, const Json& value) {
    const std::string frame = encodeFrame(opcode, compactJson(value));
    std::size_t sent = 0;
    while (sent < frame.size()) {
        TRY(auto put, pipe.writeSome(frame.data() + sent, frame.size() - sent));
        if (put == 0) return Error{"short write"};
        sent += put;
    }
    return {};
}

Result<Packet> rpcRead(IpcStream& pipe) {
    char header[8];
    RETURN_IF_FAILED(readExactly(pipe, header, sizeof header));
    Packet packet;
    packet.opcode = getLittleEndian(header);
    const std::uint32_t length = getLittleEndian(header + 4);
    // Checked before the resize, so a header alone cannot cause an allocation above 1 MiB.
    if (length > kMaxPayload) return Error{kPacketTooLarge};
    packet.payload.resize(length);
    RETURN_IF_FAILED(readExactly(pipe, packet.payload.data(), length));
    return packet;
}

Status rpcWait(IpcStream& pipe, const std::string& nonce) {
    // Every frame uses up a turn, pings and unrelated events included, so a talkative client
    // cannot prolong the wait past the limit.
    for (int frames = 0; frames < kMaxWaitFrames; ++frames) {
        TRY(auto packet, rpcRead(pipe));
        switch (packet.opcode) {
            case kClose: return Error{kClosedByDiscord};
            case kPing: {
                // The ping is parsed and written out anew, not echoed byte for byte, so a ping
                // with malformed JSON ends the wait with an error.
                TRY(auto ping, decodePayload(packet.payload));
                RETURN_IF_FAILED(rpcWrite(pipe, kPong, ping));
                break;
            }
            case kFrame: {
                TRY(auto frame, decodeFrame(packet.payload));
                // Tested before the nonce, so an error event ends the wait whichever request it
                // belongs to.
                if (frame.evt == "ERROR") return Error{kRejectedPrefix + frame.message};
                // A missing nonce reads as an empty string, so the handshake wait goes by the
                // event name; comparing nonces there would accept nearly any frame.
                if (nonce.empty() ? frame.evt == "READY" : frame.nonce == nonce) return {};
                break;
            }
            default: break;
        }
    }
    return Error{kNoAcknowledgement};
}

Json handshakePayload(const std::string& applicationId) {
    Json payload = Json::object();
    payload["client_id"] = applicationId;
    payload["v"] = 1;
    return payload;
}

Json setActivityPayload(const Json& activity, unsigned long pid, const std::string& nonce) {
    Json args = Json::object();
    args["activity"] = activity;
    args["pid"] = pid;
    Json payload = Json::object();
    payload["args"] = std::move(args);
    payload["cmd"] = "SET_ACTIVITY";
    payload["nonce"] = nonce;
    return payload;
}

}  // namespace host::discord
