#pragma once
// The Discord desktop client's local IPC protocol: frames of an 8-byte
// header (opcode and payload length, both 32-bit little-endian) and a JSON
// payload, over any byte stream.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../common/result.hpp"

namespace host::discord {

using Json = nlohmann::ordered_json;

enum Opcode : std::uint32_t {
    kHandshake = 0,  // sent
    kFrame = 1,      // sent and received
    kClose = 2,      // received
    kPing = 3,       // received
    kPong = 4,       // sent
};

// Longest payload accepted from the client; exactly this much is fine.
inline constexpr std::uint32_t kMaxPayload = 1u << 20;
// Frames read while waiting for READY or an acknowledgement.
inline constexpr int kMaxWaitFrames = 12;

inline constexpr const char* kPacketTooLarge = "Discord packet too large";
inline constexpr const char* kClosedByDiscord = "Discord closed RPC connection";
inline constexpr const char* kNoAcknowledgement = "No Discord acknowledgement";
inline constexpr const char* kRejectedPrefix = "Discord rejected activity: ";
inline constexpr const char* kPipeEnded = "Discord closed the pipe";

// The byte stream a connection runs over: the client's pipe in the program,
// anything else in tests.
class IpcStream {
public:
    virtual ~IpcStream() = default;
    // At most `size` bytes, at least one; 0 means the other end closed.
    virtual Result<std::size_t> readSome(char* data, std::size_t size) = 0;
    // How many of the bytes were taken (0 only when none could be).
    virtual Result<std::size_t> writeSome(const char* data, std::size_t size) = 0;
};

struct Packet {
    std::uint32_t opcode = 0;
    std::string payload;
};

// Compact JSON as sent on the pipe; text that is not UTF-8 is replaced
// rather than refused.
std::string compactJson(const Json& value);

// Header and payload as they go on the wire.
std::string encodeFrame(std::uint32_t opcode, std::string_view payload);

// Encodes `value` and writes the whole frame, repeating partial writes; a
// write that takes nothing gives "short write".
Status rpcWrite(IpcStream& pipe, std::uint32_t opcode, const Json& value);

// One whole frame. A declared payload over kMaxPayload is refused before any
// of it is read.
Result<Packet> rpcRead(IpcStream& pipe);

// Waits for READY (empty nonce) or for the acknowledgement of `nonce`,
// answering pings, for at most kMaxWaitFrames frames.
Status rpcWait(IpcStream& pipe, const std::string& nonce);

// The payloads this side sends.
Json handshakePayload(const std::string& applicationId);
Json setActivityPayload(const Json& activity, unsigned long pid, const std::string& nonce);

}  // namespace host::discord
