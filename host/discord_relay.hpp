#pragma once
// The relay between the studio page's presence updates and the Discord
// desktop client: one kept connection, introduced with the application id
// it was opened for, re-opened when the id changes and closed after any
// failure or a disable.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "discord_ipc.hpp"

namespace host::discord {

inline constexpr const char* kStillResponding = "Discord is still responding to a previous request";
inline constexpr const char* kInvalidApplicationId = "Invalid Application ID";
inline constexpr const char* kOpenDiscordFirst = "Open the Discord desktop application first";

// The presence as the page describes it; members it left out are empty or 0.
struct Activity {
    std::string details;
    std::string state;
    std::int64_t start = 0;  // timestamps.start
};

// The activity object as sent to the client: all three members, always.
Json activityJson(const Activity& activity);

// 16 to 22 ASCII digits and nothing else.
bool validApplicationId(std::string_view id);

// The client's pipes discord-ipc-0 to discord-ipc-9, tried in that order.
Result<std::unique_ptr<IpcStream>> openDiscord();

// "lumaret-" and the current time in nanoseconds since the Unix epoch.
std::string makeNonce();

class DiscordRelay {
public:
    using Opener = std::function<Result<std::unique_ptr<IpcStream>>()>;

    explicit DiscordRelay(Opener open = openDiscord, unsigned long pid = 0);

    // Shows, updates or (enabled false) clears the presence. Never waits for
    // another update in progress: that one's caller gets kStillResponding.
    Status discordUpdate(const std::string& id, bool enabled, const std::optional<Activity>& activity);

private:
    Status exchange(const std::string& id, bool enabled, const std::optional<Activity>& activity);
    void forgetConnection();

    Opener open_;
    unsigned long pid_;
    std::mutex lock_;  // only ever tried
    // Held under lock_ only.
    std::unique_ptr<IpcStream> connection_;
    std::string connectionId_;
};

}  // namespace host::discord
