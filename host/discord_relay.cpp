/*
 * Keeps at most one connection to the Discord client and sends presence updates through it.
 * discordUpdate takes the lock and hands over to exchange, which opens and introduces a connection
 * when none fits, sends one activity and waits for its nonce to return. connection_ and
 * connectionId_ are set and cleared together, and a failed step drops both, so the next enabling
 * update starts on a fresh pipe.
 */
#include "discord_relay.hpp"

#include <chrono>

#include "../common/platform/local_pipe.hpp"

namespace host::discord {

namespace {

constexpr int kPipeCount = 10;

// The client's pipe behind the stream interface the protocol code reads.
class PipeStream : public IpcStream {
public:
    explicit PipeStream(platform::LocalPipe pipe) : pipe_(std::move(pipe)) {}
    Result<std::size_t> readSome(char* data, std::size_t size) override { return pipe_.read(data, size); }
    Result<std::size_t> writeSome(const char* data, std::size_t size) override { return pipe_.write(data, size); }

private:
    platform::LocalPipe pipe_;
};

}  // namespace

Json activityJson(const Activity& activity) {
    Json timestamps = Json::object();
    timestamps["start"] = activity.start;
    Json out = Json::object();
    out["details"] = activity.details;
    out["state"] = activity.state;
    out["timestamps"] = std::move(timestamps);
    return out;
}

bool validApplicationId(std::string_view id) {
    if (id.size() < 16 || id.size() > 22) return false;
    for (char c : id) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

Result<std::unique_ptr<IpcStream>> openDiscord() {
    for (int n = 0; n < kPipeCount; ++n) {
        // The first pipe that connects is used. Errors of single attempts are dropped, and the
        // caller sees one message after all ten fail.
        auto pipe = platform::connectLocalPipe("discord-ipc-" + std::to_string(n));
        if (pipe.ok()) return std::unique_ptr<IpcStream>(std::make_unique<PipeStream>(std::move(*pipe)));
    }
    return Error{kOpenDiscordFirst};
}

std::string makeNonce() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return "lumaret-" + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

DiscordRelay::DiscordRelay(Opener open, unsigned long pid)
    : open_(std::move(open)), pid_(pid ? pid : platform::currentProcessId()) {}

Status DiscordRelay::discordUpdate(const std::string& id, bool enabled, const std::optional<Activity>& activity) {
    // The lock stays held through the whole exchange, waits included, so a second caller is turned
    // away at once instead of queueing behind a slow client.
    std::unique_lock lock(lock_, std::try_to_lock);
    if (!lock.owns_lock()) return Error{kStillResponding};
    return exchange(id, enabled, activity);
}

void DiscordRelay::forgetConnection() {
    connection_.reset();
    connectionId_.clear();
}

Status DiscordRelay::exchange(const std::string& id, bool enabled, const std::optional<Activity>& activity) {
    if (enabled) {
        // The id matters only when enabling; a disable clears whatever connection is open, under
        // whichever id.
        if (!validApplicationId(id)) return Error{kInvalidApplicationId};
    } else if (!connection_) {
        return {};  // nothing shown, nothing to clear
    }

    // The id is given once, in the handshake, so another id needs a new connection.
    if (enabled && connection_ && connectionId_ != id) forgetConnection();

    if (!connection_) {
        TRY(auto opened, open_());
        connection_ = std::move(opened);
        connectionId_ = id;
        Status introduced = rpcWrite(*connection_, kHandshake, handshakePayload(id));
        // READY has to arrive before the first activity is sent; an empty nonce asks rpcWait for
        // exactly that.
        if (introduced.ok()) introduced = rpcWait(*connection_, "");
        if (introduced.failed()) {
            forgetConnection();
            return introduced;
        }
    }

    const std::string nonce = makeNonce();
    // Null clears the presence. It is sent for a disable and also for an enabled update without an
    // activity, but only the disable closes the connection afterwards.
    const Json sent = enabled && activity ? activityJson(*activity) : Json(nullptr);
    Status result = rpcWrite(*connection_, kFrame, setActivityPayload(sent, pid_, nonce));
    if (result.ok()) result = rpcWait(*connection_, nonce);
    if (result.failed() || !enabled) forgetConnection();
    return result;
}

}  // namespace host::discord
