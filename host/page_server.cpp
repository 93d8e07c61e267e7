/*
 * Answers every request to the studio's local site. Control enters at route, which checks Host,
 * cuts the query off the target and then picks the page, the icon, an endpoint or a 404.
 * reachesEndpoint makes the same decisions without running a handler, so a caller can choose a
 * thread first. The two stay in step because both use endpointAt and passesGate; a new condition
 * in one needs its match in the other.
 */
#include "page_server.hpp"

#include <string_view>
#include <utility>

#include "../common/encoding.hpp"
#include "embedded.hpp"

namespace host {
namespace bhttp = boost::beast::http;

namespace {

http::Response forbidden() { return http::textResponse(403, "Forbidden"); }

// The value of a header that must appear exactly once; empty otherwise.
std::string_view singleHeader(const http::Request& request, std::string_view name) {
    // equal_range covers every field with this name, so a header sent twice reads the same as a
    // missing one.
    auto [first, last] = request.equal_range(name);
    if (first == last || std::next(first) != last) return {};
    // The view points into the request and must not outlive it.
    return first->value();
}

// Without a '?', find gives npos and substr keeps the whole target; "/icon.png?v=2" becomes
// "/icon.png".
std::string_view pathOf(std::string_view target) { return target.substr(0, target.find('?')); }

http::Response withSecurityHeaders(http::Response response) {
    http::setSecurityHeaders(response);
    return response;
}

http::Response page(const PageSite& site) {
    http::Response response{bhttp::status::ok, 11};
    response.set(bhttp::field::content_type, "text/html; charset=utf-8");
    // The page text carries the launch token, so no cache may keep a copy.
    response.set(bhttp::field::cache_control, "no-store");
    response.body() = site.pageText;
    return response;
}

http::Response icon() {
    http::Response response{bhttp::status::ok, 11};
    response.set(bhttp::field::content_type, "image/png");
    response.body() = std::string(embedded::icon256());
    return response;
}

// The local endpoints by path: the one list the router and the choice of
// thread (reachesEndpoint) both read.
const http::Handler* endpointAt(const PageSite& site, std::string_view path) {
    // Pointers to members let one static table serve whichever site is passed in.
    static constexpr std::pair<std::string_view, http::Handler Endpoints::*> kEndpoints[] = {
        {"/native/window", &Endpoints::window},
        {"/native/discord", &Endpoints::discord},
    };
    // The match is exact: "/native/window/" with a trailing slash finds nothing and ends as a 404.
    for (const auto& [endpointPath, handler] : kEndpoints)
        if (path == endpointPath) return &(site.endpoints.*handler);
    return nullptr;
}

http::Response endpoint(const PageSite& site, const http::Handler& handler, const http::Request& request) {
    // The gate comes before the handler test, so a request without the token gets 403 whether or
    // not the endpoint is set up.
    if (!passesGate(request, site.token)) return forbidden();
    if (!handler) return http::textResponse(503, "Not available yet");
    return handler(request);
}

}  // namespace

bool passesGate(const http::Request& request, const std::string& token) {
    if (request.method_string() != "POST") return false;
    if (singleHeader(request, "Origin") != studio::kOrigin) return false;
    auto presented = singleHeader(request, kTokenHeader);
    return encoding::constantTimeEquals(presented, token);
}

bool reachesEndpoint(const PageSite& site, const http::Request& request) {
    if (singleHeader(request, "Host") != studio::kHost) return false;
    const http::Handler* handler = endpointAt(site, pathOf(request.target()));
    // An unset handler counts as not reached, since route then answers 503 itself without waiting.
    return handler && *handler && passesGate(request, site.token);
}

http::Response route(const PageSite& site, const http::Request& request) {
    // This refusal is the one reply that leaves without the security headers.
    if (singleHeader(request, "Host") != studio::kHost) return forbidden();
    const auto path = pathOf(request.target());
    if (path == "/") return withSecurityHeaders(page(site));
    if (path == "/icon.png") return withSecurityHeaders(icon());
    if (const http::Handler* handler = endpointAt(site, path))
        return withSecurityHeaders(endpoint(site, *handler, request));
    return withSecurityHeaders(http::textResponse(404, "404 page not found"));
}

}  // namespace host
