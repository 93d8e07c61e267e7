/*
 * Passes the studio page's latest snapshot on to OBS overlays over a local HTTP listener. Each
 * request goes through handle(), which checks the Host header, finds the route, checks the Origin
 * for studio routes, and adds the shared headers to what the route returns. A publish stores a
 * numbered snapshot under mutex_ and then notifies the listener. Overlay readers get the encoded
 * snapshot from stateBody(), which caches the last text and switches to an empty snapshot when
 * publishes stop arriving.
 */
#include "bridge.hpp"

#include <nlohmann/json.hpp>

#include "../common/encoding.hpp"
#include "../common/studio.hpp"
#include "common/constants.hpp"

namespace launcher {

namespace bhttp = boost::beast::http;

http::Limits bridgeLimits() {
    http::Limits limits;
    limits.header = std::chrono::seconds(3);
    limits.request = std::chrono::seconds(5);
    limits.write = std::chrono::seconds(5);
    limits.idle = std::chrono::seconds(20);
    return limits;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes percent escapes, failing on a cut or non-hex one. '+' becomes a space in query parts but
// stays a plus in paths.
std::optional<std::string> unescape(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%41" passes with 2 < 3, while "%4" stops
            // here.
            if (i + 2 >= text.size()) return std::nullopt;
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            // For "%4b" the digits are 4 and 11, giving 4 * 16 + 11 = 75, the letter K.
            out += char(hi << 4 | lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Headers every reply past the host check carries.
void setCommonHeaders(http::Response& res) {
    res.set(bhttp::field::cache_control, "no-store");
    http::setSecurityHeaders(res);
}

void setCorsHeaders(http::Response& res) {
    res.set(bhttp::field::access_control_allow_origin, studio::kOrigin);
    // Tells caches that the reply belongs to the requesting origin.
    res.set(bhttp::field::vary, "Origin");
    res.set(bhttp::field::access_control_allow_methods, "GET, POST, OPTIONS");
    res.set(bhttp::field::access_control_allow_headers, std::string("Content-Type, ") + constants::kOverlayKeyHeader);
    res.set("Access-Control-Allow-Private-Network", "true");
}

constexpr const char* kCopyTheLink = "Copy the OBS link from Kinovent.";

// The view points into the request and must not outlive it. A missing header and an empty one look
// the same here; hasHeader() tells them apart.
std::string_view header(const http::Request& request, std::string_view name) {
    auto it = request.find(name);
    return it == request.end() ? std::string_view{} : std::string_view(it->value());
}

bool hasHeader(const http::Request& request, std::string_view name) {
    return request.find(name) != request.end();
}

// `text`: the encoded value and its line feed.
http::Response jsonResponse(std::string text) {
    http::Response res{bhttp::status::ok, 11};
    res.set(bhttp::field::content_type, "application/json");
    res.body() = std::move(text);
    return res;
}

}  // namespace

// Splits before decoding, so an escaped question mark stays in the path: "/a%3Fb?x=1" gives the
// path "/a?b" and the query "x=1".
Target splitTarget(std::string_view target) {
    Target out;
    auto question = target.find('?');
    std::string_view path = target.substr(0, question);
    if (question != std::string_view::npos) out.query = std::string(target.substr(question + 1));
    auto decoded = unescape(path, false);
    // An undecodable path matches no route.
    out.path = decoded ? *decoded : "\x01";
    return out;
}

// Returns the first decodable pair with the name. Pairs that hold a ';' or a bad escape are
// skipped, not fatal: "key=%zz&key=k" gives "k". A name without '=' has an empty value.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
        auto eq = pair.find('=');
        auto key = unescape(pair.substr(0, eq), true);
        auto value = unescape(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1), true);
        if (!key || !value) continue;
        if (*key == name) return value;
    }
    return std::nullopt;
}

Bridge::Bridge(std::string address, std::string key, std::string_view overlayPage,
               std::function<Clock::time_point()> now)
    : address_(std::move(address)), key_(std::move(key)), overlayPage_(overlayPage), now_(std::move(now)) {}

// Each route once: its path, who calls it and what answers it. The studio
// page calls cross-origin (its Origin is checked and every reply carries the
// CORS headers); an OBS source proves itself by the key in the query.
struct Bridge::Route {
    std::string_view path;
    bool fromStudio;
    http::Response (Bridge::*serve)(const http::Request&, const Target&);
};

// The path must match exactly, with no prefix or trailing slash allowed for. The table is static,
// so the returned pointer stays valid.
const Bridge::Route* Bridge::routeAt(std::string_view path) {
    static constexpr Route kRoutes[] = {
        {"/config", true, &Bridge::config},  {"/publish", true, &Bridge::publish},  {"/state", false, &Bridge::state},
        {"/events", false, &Bridge::events}, {"/overlay", false, &Bridge::overlay},
    };
    for (const auto& route : kRoutes)
        if (route.path == path) return &route;
    return nullptr;
}

http::Response Bridge::handle(const http::Request& request) {
    // The Host header must name this listener exactly, once.
    if (request.count(bhttp::field::host) != 1 || header(request, "Host") != address_)
        return http::textResponse(400, "Invalid host");

    const Target target = splitTarget(request.target());
    const Route* route = routeAt(target.path);
    const bool cors = route && route->fromStudio;
    // Applied before the route runs, so config() and publish() can rely on the origin having been
    // checked.
    if (cors && (!hasHeader(request, "Origin") || header(request, "Origin") != studio::kOrigin)) {
        auto res = http::textResponse(403, "Forbidden origin");
        setCommonHeaders(res);
        return res;
    }

    // Replies from here on pass through this, so route methods set just their own headers.
    auto finish = [&](http::Response res) {
        setCommonHeaders(res);
        if (cors) setCorsHeaders(res);
        return res;
    };
    if (!route) return finish(http::textResponse(404, "404 page not found"));
    // A preflight must be answered before the route is called, since config() and publish() refuse
    // the OPTIONS method.
    if (cors && request.method_string() == "OPTIONS") return finish(http::Response{bhttp::status::no_content, 11});
    return finish((this->*route->serve)(request, target));
}

// Hands out the key itself and checks nothing but the method, so it depends on the Origin check in
// handle().
http::Response Bridge::config(const http::Request& request, const Target&) {
    if (request.method_string() != "GET") return http::textResponse(405, "Method");
    nlohmann::ordered_json config;
    config["key"] = key_;
    // The key goes in unescaped, so it has to consist of characters that queryValue() reads back
    // unchanged; a '+' would return as a space.
    config["url"] = "http://" + address_ + "/overlay?key=" + key_;
    return jsonResponse(config.dump() + "\n");
}

http::Response Bridge::publish(const http::Request& request, const Target&) {
    // A wrong method, a missing key and a wrong key all get the same reply, so the caller can't
    // tell which it was.
    if (request.method_string() != "POST" || !hasHeader(request, constants::kOverlayKeyHeader) ||
        !encoding::constantTimeEquals(header(request, constants::kOverlayKeyHeader), key_))
        return http::textResponse(403, "Forbidden");
    // Decoding and cleaning happen before the lock is taken, so a large body doesn't hold up
    // readers.
    auto decoded = decodeSnapshot(request.body());
    if (decoded.failed()) return http::textResponse(400, "Invalid state");
    cleanSnapshot(*decoded);
    auto stored = std::make_shared<Snapshot>(std::move(*decoded));
    {
        std::lock_guard lock(mutex_);
        // Number, snapshot and time change under one lock, so stateBody() can't pair a new number
        // with an old snapshot.
        stored->seq = ++counter_;
        latest_ = std::move(stored);
        publishedAt_ = now_();
    }
    // Called after the lock is released, because a listener may want stateEvent(), which takes
    // mutex_ itself.
    if (published_) published_();
    return http::Response{bhttp::status::no_content, 11};
}

// A later call replaces the earlier listener. published_ is not guarded by mutex_, so it has to be
// set before requests are served on other threads.
void Bridge::onPublish(std::function<void()> listener) {
    published_ = std::move(listener);
}

// The three overlay routes share this check; the key comes from the query, not from the header
// that publish() uses.
bool Bridge::overlayMayRead(const http::Request& request, const Target& target) const {
    auto key = queryValue(target.query, "key");
    return request.method_string() == "GET" && key && encoding::constantTimeEquals(*key, key_);
}

http::Response Bridge::overlay(const http::Request& request, const Target& target) {
    if (!overlayMayRead(request, target)) return http::textResponse(403, kCopyTheLink);
    http::Response res{bhttp::status::ok, 11};
    res.set(bhttp::field::content_type, "text/html; charset=utf-8");
    res.set("Content-Security-Policy", kOverlayPolicy);
    res.body() = std::string(overlayPage_);
    return res;
}

http::Response Bridge::state(const http::Request& request, const Target& target) {
    if (!overlayMayRead(request, target)) return http::textResponse(403, kCopyTheLink);
    return jsonResponse(*stateBody());
}

http::Response Bridge::events(const http::Request& request, const Target& target) {
    if (!overlayMayRead(request, target)) return http::textResponse(403, kCopyTheLink);
    // The server keeps the connection and writes the events (stateEvent).
    http::Response res{bhttp::status::ok, 11};
    res.set(bhttp::field::content_type, http::kEventStreamType);
    return res;
}

// Drops the final line feed that stateBody() always appends, so the body is never too short for
// the subtraction.
std::string Bridge::stateEvent() {
    auto body = stateBody();
    return body->substr(0, body->size() - 1);
}

// Works in two steps: under the lock it picks the cached text or a snapshot, then encodes outside
// it. The shared_ptr keeps that snapshot alive even if a publish replaces latest_ meanwhile.
std::shared_ptr<const std::string> Bridge::stateBody() {
    StateBody body;
    std::shared_ptr<const Snapshot> snapshot;  // to encode, when the last body is not this one
    {
        std::lock_guard lock(mutex_);
        // Live means published at most two seconds ago; before the first publish there is no time,
        // so the state is stale.
        body.live = publishedAt_ && now_() - *publishedAt_ <= std::chrono::seconds(2);
        body.seq = body.live ? latest_->seq : counter_ + 1;
        // The number alone is not enough. After publish 5 goes stale the body carries 6, and the
        // next publish is also 6 but live, so both must match.
        if (lastStateBody_.text && lastStateBody_.seq == body.seq && lastStateBody_.live == body.live) {
            body.text = lastStateBody_.text;
        } else if (body.live) {
            snapshot = latest_;
        } else {
            // Stale: an empty snapshot that announces the next publish's number.
            auto empty = std::make_shared<Snapshot>();
            empty->seq = body.seq;
            snapshot = std::move(empty);
        }
    }
    if (!body.text) {
        body.text = std::make_shared<const std::string>(encodeSnapshot(*snapshot) + "\n");
        std::lock_guard lock(mutex_);
        // Two readers may encode at once and the later store wins. An outdated entry does no harm,
        // as its number and live flag are compared before it is used.
        lastStateBody_ = body;
    }
    return body.text;
}

}  // namespace launcher
