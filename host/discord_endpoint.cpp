/*
 * Answers a presence request within a bounded time. The handler decodes the body and checks its
 * text lengths, then runs the relay call on a detached thread that shares a result slot with it.
 * The reply carries the relay's status if that reaches the slot in time, otherwise kNoResponse. A
 * body that cannot be used gets a 400, while a failed update is still an HTTP 200 with the error
 * inside the JSON.
 */
#include "discord_endpoint.hpp"

#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include "discord_json.hpp"

namespace host::discord {

namespace bhttp = boost::beast::http;

namespace {

// Room for one result: the update puts it in without waiting for anyone,
// the request takes it if it comes in time.
class ResultSlot {
public:
    void put(Status result) {
        {
            std::lock_guard lock(mutex_);
            value_ = std::move(result);
        }
        ready_.notify_all();
    }

    // The predicate is tested before sleeping, so a result put before the wait begins is found at
    // once. Moving out leaves value_ engaged with a moved-from status, so a slot serves one take.
    std::optional<Status> takeWithin(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, wait, [&] { return value_.has_value(); })) return std::nullopt;
        return std::move(value_);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<Status> value_;
};

// Typed reads of optional members; false when the member has the wrong type.
bool readString(const Json& object, std::string_view name, std::string& out) {
    const Json* member = findMember(object, name);
    if (!member) return true;
    if (!member->is_string()) return false;
    out = member->get<std::string>();
    return true;
}

// The parser stores non-negative integers as unsigned and negative ones as signed, hence two
// branches: -5 takes the first, 5 the second. 9223372036854775808, one past the int64 maximum, is
// refused instead of wrapping, and so is 1.5.
bool readInteger(const Json& object, std::string_view name, std::int64_t& out) {
    const Json* member = findMember(object, name);
    if (!member) return true;
    if (member->is_number_integer() && !member->is_number_unsigned()) {
        out = member->get<std::int64_t>();
        return true;
    }
    if (member->is_number_unsigned() &&
        member->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        out = std::int64_t(member->get<std::uint64_t>());
        return true;
    }
    return false;
}

bool readActivity(const Json& value, Activity& out) {
    if (!value.is_object()) return false;
    if (!readString(value, "details", out.details) || !readString(value, "state", out.state)) return false;
    if (const Json* timestamps = findMember(value, "timestamps")) {
        if (!timestamps->is_object() || !readInteger(*timestamps, "start", out.start)) return false;
    }
    return true;
}

http::Response jsonReply(const Status& result) {
    http::Response response{bhttp::status::ok, 11};
    response.set(bhttp::field::content_type, "application/json");
    response.body() = replyBody(result);
    return response;
}

}  // namespace

Result<PresenceRequest> decodePresenceRequest(std::string_view body) {
    const Error invalid{kInvalidRequest};
    if (body.size() > kRequestLimit) return invalid;
    // With exceptions off, malformed text comes back as a discarded value. The size check before
    // this bounds the parsing work.
    Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return invalid;
    PresenceRequest request;
    if (!readString(json, "id", request.id)) return invalid;
    if (const Json* enabled = findMember(json, "enabled")) {
        if (!enabled->is_boolean()) return invalid;
        request.enabled = enabled->get<bool>();
    }
    if (const Json* activity = findMember(json, "activity")) {
        // An empty object still engages the optional, giving empty texts and start 0; only null or
        // a missing member leaves it unset.
        request.activity.emplace();
        if (!readActivity(*activity, *request.activity)) return invalid;
    }
    return request;
}

std::string replyBody(const Status& result) {
    Json reply = Json::object();
    if (result.failed()) reply["error"] = result.error().text;
    reply["ok"] = result.ok();
    return compactJson(reply) + "\n";
}

http::Handler makeDiscordEndpoint(std::shared_ptr<DiscordRelay> relay, std::chrono::milliseconds wait) {
    return [relay = std::move(relay), wait](const http::Request& request) {
        auto decoded = decodePresenceRequest(request.body());
        if (decoded.failed()) return http::textResponse(400, decoded.error().text);
        const auto& activity = decoded->activity;
        // Sizes count bytes: 128 passes, 129 does not. This has to precede the thread start, which
        // moves the request that `activity` refers to.
        if (activity && (activity->details.size() > kLongestText || activity->state.size() > kLongestText))
            return http::textResponse(400, kInvalidActivity);

        // The update may block on the client for as long as it likes; the
        // page gets its answer within `wait` regardless.
        auto slot = std::make_shared<ResultSlot>();
        try {
            // The thread may outlive this call, so it holds its own shared references to relay and
            // slot and owns the request.
            std::thread([relay, slot, update = std::move(*decoded)] {
                slot->put(relay->discordUpdate(update.id, update.enabled, update.activity));
            }).detach();
        } catch (const std::system_error& e) {
            return jsonReply(Error{e.what()});
        }
        auto result = slot->takeWithin(wait);
        return jsonReply(result ? *result : Status(Error{kNoResponse}));
    };
}

http::Handler discordEndpoint() { return makeDiscordEndpoint(std::make_shared<DiscordRelay>()); }

}  // namespace host::discord
