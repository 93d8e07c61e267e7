#pragma once
// POST /native/discord: the page's presence update, decoded and handed to
// the relay, answered within a fixed wait whatever the client does.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "../common/http/server.hpp"
#include "discord_relay.hpp"

namespace host::discord {

inline constexpr std::size_t kRequestLimit = 4096;
inline constexpr std::size_t kLongestText = 128;  // details and state, in bytes
inline constexpr std::chrono::milliseconds kUpdateWait = std::chrono::seconds(5);

inline constexpr const char* kInvalidRequest = "Invalid request";
inline constexpr const char* kInvalidActivity = "Invalid activity";
inline constexpr const char* kNoResponse = "Discord did not respond; check the desktop client";

struct PresenceRequest {
    std::string id;
    bool enabled = false;
    std::optional<Activity> activity;  // empty: null or left out
};

// One JSON object of at most kRequestLimit bytes, member names in any case,
// unknown members ignored. Error: kInvalidRequest.
Result<PresenceRequest> decodePresenceRequest(std::string_view body);

// The reply body: `error` (failures only) then `ok`, and a line feed.
std::string replyBody(const Status& result);

// The handler for requests that passed the gate. `wait` bounds the reply
// only: an update still running then goes on and keeps the relay busy.
http::Handler makeDiscordEndpoint(std::shared_ptr<DiscordRelay> relay, std::chrono::milliseconds wait = kUpdateWait);

// The program's endpoint, over the one relay of the process.
http::Handler discordEndpoint();

}  // namespace host::discord
