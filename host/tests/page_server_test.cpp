/*
 * Checks how the page is prepared and how requests to the local server are routed. Tests build a
 * request and a small site by hand and pass both to host::route, so no socket is involved. The
 * order of the checks matters: the Host header is judged first, then the path, and the native
 * endpoints also demand an exact method, origin and token before their handler runs. The page text
 * is tested separately, as a fixed block in which a placeholder is swapped for the token.
 */
#include <gtest/gtest.h>

#include "host/app.hpp"
#include "host/embedded.hpp"
#include "host/page_server.hpp"

namespace {

namespace bhttp = boost::beast::http;

// Takes the method as text so that spellings such as "post" can be sent, and leaves the Host
// header out altogether when host is empty. Version 11 means HTTP/1.1.
http::Request request(const std::string& method, const std::string& target, const std::string& host = studio::kHost) {
    http::Request r;
    r.method_string(method);
    r.target(target);
    r.version(11);
    if (!host.empty()) r.set(bhttp::field::host, host);
    return r;
}

// Only the window endpoint gets a handler; the others stay unset, which the last test relies on.
// The token has 43 characters, and its value matters only in that requests must repeat it.
host::PageSite site() {
    host::PageSite s;
    s.pageText = "<!DOCTYPE html>page";
    s.token = std::string(43, 'T');
    s.endpoints.window = [](const http::Request&) { return http::textResponse(200, "window"); };
    return s;
}

TEST(PageSlot, HasTheFixedLayout) {
    auto slot = host::embedded::pageSlot();
    ASSERT_EQ(slot.size(), 209530u);
    EXPECT_EQ(slot.substr(0, 15), "<!DOCTYPE html>");
    EXPECT_EQ(slot.back(), '\n');
    EXPECT_EQ(slot[slot.size() - 2], ' ');
}

TEST(PageText, ReplacesEveryPlaceholderAndNothingElse) {
    const std::string token(43, 'k');
    EXPECT_EQ(host::pageTextWithToken("a__LUMARET_TOKEN__b__LUMARET_TOKEN__", token), "a" + token + "b" + token);
    // Text that merely resembles the placeholder, here broken up by quotes and a plus sign, must
    // stay as it is, and "$&" must not be treated as a replacement pattern.
    EXPECT_EQ(host::pageTextWithToken("__LUMARET_\"+\"TOKEN__ $&", token), "__LUMARET_\"+\"TOKEN__ $&");
    auto served = host::pageTextWithToken(host::embedded::pageSlot(), token);
    // The token has 43 characters and the placeholder 17, so a growth of 26 means the page holds
    // exactly one placeholder.
    EXPECT_EQ(served.size(), host::embedded::pageSlot().size() + 26);
    EXPECT_EQ(served.find("__LUMARET_TOKEN__"), std::string::npos);
}

TEST(Routes, HostGuardComesFirst) {
    auto s = site();
    const std::string port = std::to_string(studio::kPort);
    // A request for "/" would otherwise get the page, so the 403 can come only from the Host
    // check. The name localhost is refused even with the right port, as are a missing port, a
    // wrong port and a missing header.
    for (const std::string& badHost :
         {"localhost:" + port, std::string("127.0.0.1"), std::string("127.0.0.1:80"), std::string()}) {
        auto r = host::route(s, request("GET", "/", badHost));
        EXPECT_EQ(r.result_int(), 403) << badHost;
        EXPECT_EQ(r.body(), "Forbidden\n");
    }
}

TEST(Routes, ServeByPathOnly) {
    auto s = site();
    struct Case {
        const char* method;
        const char* target;
        unsigned status;
        const char* contentType;
    };
    // The query string and the method make no difference to these paths, and the two protective
    // headers are present on 404 answers too.
    for (auto c : {Case{"GET", "/", 200, "text/html; charset=utf-8"}, Case{"GET", "/?x=1", 200, "text/html; charset=utf-8"},
                   Case{"POST", "/", 200, "text/html; charset=utf-8"}, Case{"GET", "/icon.png", 200, "image/png"},
                   Case{"GET", "/favicon.ico", 404, "text/plain; charset=utf-8"},
                   Case{"GET", "/index.html", 404, "text/plain; charset=utf-8"},
                   Case{"DELETE", "/nothing", 404, "text/plain; charset=utf-8"}}) {
        auto r = host::route(s, request(c.method, c.target));
        EXPECT_EQ(r.result_int(), c.status) << c.method << " " << c.target;
        EXPECT_EQ(r[bhttp::field::content_type], c.contentType) << c.target;
        EXPECT_EQ(r["X-Content-Type-Options"], "nosniff") << c.target;
        EXPECT_EQ(r["Referrer-Policy"], "no-referrer") << c.target;
    }
    EXPECT_EQ(host::route(s, request("GET", "/nothing")).body(), "404 page not found\n");
    EXPECT_EQ(host::route(s, request("GET", "/")).body(), s.pageText);
    // at() throws when the field is missing, whereas the [] used above would give an empty value.
    EXPECT_EQ(host::route(s, request("GET", "/")).at(bhttp::field::cache_control), "no-store");
    EXPECT_EQ(host::route(s, request("GET", "/icon.png")).body(), host::embedded::icon256());
}

TEST(Gate, NeedsExactPostOriginAndToken) {
    auto s = site();
    // Returns a new, fully valid request each time, so each variant below differs from it in one
    // respect and its 403 has one possible cause.
    auto good = [&] {
        auto r = request("POST", "/native/window");
        r.set("Origin", studio::kOrigin);
        r.set(host::kTokenHeader, s.token);
        return r;
    };
    // Must succeed first: if the valid request were refused, the refusals below would prove
    // nothing.
    EXPECT_EQ(host::route(s, good()).body(), "window\n");

    auto get = good();
    get.method_string("GET");
    auto lowerPost = good();
    // Methods are case-sensitive in HTTP, so "post" is not POST.
    lowerPost.method_string("post");
    auto wrongOrigin = good();
    wrongOrigin.set("Origin", "http://localhost:" + std::to_string(studio::kPort));
    auto noOrigin = good();
    noOrigin.erase("Origin");
    auto shortToken = good();
    // The first character is cut off, leaving 42 that still match the end of the token; a partial
    // match is not enough.
    shortToken.set(host::kTokenHeader, s.token.substr(1));
    auto placeholder = good();
    // The unreplaced placeholder must not work as a token.
    placeholder.set(host::kTokenHeader, "__LUMARET_TOKEN__");
    for (auto* r : {&get, &lowerPost, &wrongOrigin, &noOrigin, &shortToken, &placeholder}) {
        auto reply = host::route(s, *r);
        EXPECT_EQ(reply.result_int(), 403);
        EXPECT_EQ(reply.body(), "Forbidden\n");
        EXPECT_EQ(reply["Referrer-Policy"], "no-referrer");
    }
}

TEST(Gate, UnwiredEndpointAnswersNotAvailableYet) {
    auto s = site();
    auto r = request("POST", "/native/discord");
    r.set("Origin", studio::kOrigin);
    r.set(host::kTokenHeader, s.token);
    auto reply = host::route(s, r);
    // The request passes the gate, so the answer is 503 and not 403: the path is known but site()
    // gave it no handler.
    EXPECT_EQ(reply.result_int(), 503);
    EXPECT_EQ(reply.body(), "Not available yet\n");
}

}  // namespace
