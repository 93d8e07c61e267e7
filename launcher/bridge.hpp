#pragma once
// The stream bridge: the studio page publishes its live state here and OBS
// browser sources poll it, each proving itself its own way.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "../common/http/server.hpp"
#include "snapshot.hpp"

namespace launcher {

inline constexpr const char* kOverlayPolicy =
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'; "
    "base-uri 'none'; frame-ancestors 'none'";

// Path and query of a request target, split; the path with its %XX
// escapes decoded.
struct Target {
    std::string path;
    std::string query;
};
Target splitTarget(std::string_view target);

// Request headers 3 s, whole request 5 s, reply 5 s, idle keep-alive 20 s.
http::Limits bridgeLimits();

// The overlay's push channel (/events): each event is a /state body. One
// comes at least every second, so that a stream also tells the overlay that
// the bridge is there and when the snapshot went stale; streams beyond the
// limit get 503 and the overlay polls instead.
inline constexpr std::chrono::seconds kEventInterval{1};
inline constexpr std::size_t kMaxEventStreams = 16;

class Bridge {
public:
    using Clock = std::chrono::steady_clock;

    // `address` is the listener's "127.0.0.1:port"; `now` is replaceable for
    // tests of staleness.
    Bridge(std::string address, std::string key, std::string_view overlayPage,
           std::function<Clock::time_point()> now = Clock::now);

    // The router: every request of the bridge server comes here.
    http::Response handle(const http::Request& request);

    // The /state body without its line feed: the event of /events.
    std::string stateEvent();
    // Called after every accepted publish (on the server's thread).
    void onPublish(std::function<void()> listener);

private:
    struct Route;
    static const Route* routeAt(std::string_view path);

    http::Response config(const http::Request& request, const Target& target);
    http::Response publish(const http::Request& request, const Target& target);
    http::Response state(const http::Request& request, const Target& target);
    http::Response events(const http::Request& request, const Target& target);
    std::shared_ptr<const std::string> stateBody();
    http::Response overlay(const http::Request& request, const Target& target);
    // Whether an OBS source asks with the key: GET, and the key in the query.
    bool overlayMayRead(const http::Request& request, const Target& target) const;

    const std::string address_;
    const std::string key_;
    const std::string_view overlayPage_;
    const std::function<Clock::time_point()> now_;
    std::function<void()> published_;

    // The reply body (JSON and line feed) last sent for /state. A body is
    // known by its seq and whether it is live: each publish gets a new seq,
    // and a stale body's seq is the counter plus 1; so a poll between two
    // changes sends it again instead of encoding the snapshot anew.
    struct StateBody {
        std::uint64_t seq = 0;
        bool live = false;
        std::shared_ptr<const std::string> text;
    };

    std::mutex mutex_;  // guards the fields below
    std::shared_ptr<const Snapshot> latest_ = std::make_shared<Snapshot>();
    std::optional<Clock::time_point> publishedAt_;  // none: never published
    std::uint64_t counter_ = 0;
    StateBody lastStateBody_;
};

// The first value of `name` in a query string, URL-decoded; pairs that do
// not decode are skipped.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace launcher
