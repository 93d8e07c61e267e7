/*
 * Prepares the profile folder, finds the browser, claims the port and creates the token, then
 * serves the page while the browser is supervised. The same token goes into the page text and the
 * site, which the server's callbacks share. Each start-up step returns its error at once, so
 * nothing is served or launched after a failure.
 */
#include "app.hpp"

#include "../common/encoding.hpp"
#include "../common/platform/system.hpp"
#include "../common/studio.hpp"
#include "../common/studio_port.hpp"
#include "browser_path.hpp"
#include "embedded.hpp"
#include "endpoints.hpp"
#include "supervise.hpp"
#include "window_action.hpp"

namespace host {

Result<platform::Path> dataDir() {
    auto base = platform::localAppData();
    if (base.empty()) return Error{kAppDataMissing};
    return base / studio::kDataFolderName;
}

std::string pageTextWithToken(std::string_view slot, const std::string& token) {
    const std::string_view placeholder = kTokenPlaceholder;
    std::string out;
    // Spare room for growth: 32 random bytes make 43 base64url characters without padding, against
    // 17 for the placeholder.
    out.reserve(slot.size() + 64);
    size_t from = 0;
    for (size_t at = slot.find(placeholder); at != std::string_view::npos; at = slot.find(placeholder, from)) {
        out.append(slot.substr(from, at - from));
        out.append(token);
        // Continues behind the placeholder, so inserted token text is never searched again.
        from = at + placeholder.size();
    }
    // The tail after the last match, or the whole slot when there was none.
    out.append(slot.substr(from));
    return out;
}

Status run() {
    Startup startup;
    TRY(startup.dataDir, dataDir());

    startup.profileDir = startup.dataDir / "ChromeProfile";
    RETURN_IF_FAILED(platform::makePrivateDirs(startup.profileDir));

    TRY(startup.browser, browserPath());

    auto site = std::make_shared<PageSite>();
    http::Server server([site](const http::Request& request) { return route(*site, request); }, http::Limits{},
                        [site](const http::Request& request) { return reachesEndpoint(*site, request); });
    // Owning this port is the whole single-instance check.
    if (server.bind(studio::kPort).failed())
        return Error{studio::portMessage(studio::studioPortUse(), kAlreadyRunning)};

    TRY(auto random, platform::randomBytes(32));
    startup.token = encoding::base64url(random);

    startup.windows = std::make_shared<WindowControl>(startup.profileDir);
    // The site is filled after the bind but before start(), so no request is handled while it is
    // incomplete.
    site->token = startup.token;
    site->pageText = pageTextWithToken(embedded::pageSlot(), startup.token);
    site->endpoints = makeEndpoints(startup);
    server.start();

    // Returns when supervision is over; the server has to stay up until then.
    Status result = launchAndSupervise(startup);
    server.close();
    return result;
}

}  // namespace host
