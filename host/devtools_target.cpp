/*
 * Turns a profile folder into the DevTools target of the studio page: the port file gives the
 * address, the browser's HTTP target list gives the entry. The port file is read again on each
 * lookup, so a browser restarted on another port is found without any reset.
 */
#include "devtools_target.hpp"

#include <charconv>

#include "../common/platform/system.hpp"
#include "../common/studio.hpp"
#include "devtools_http.hpp"
#include "page_server.hpp"

namespace host::devtools {

namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\v\f";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// The whole text must be the number: "9222x" stops early and "70000" is over the limit, so both
// are refused.
bool validPort(std::string_view text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc{} && end == text.data() + text.size() && value <= 65535;
}

}  // namespace

Result<Endpoint> debugInfo(const platform::Path& profileDir) {
    TRY(auto content, platform::readFile(profileDir / kPortFileName));
    auto text = trim(content);
    // After the trim a newline is left only if a second line has content: "9222\n" becomes "9222"
    // and counts as a browser still starting.
    auto newline = text.find('\n');
    if (newline == std::string_view::npos) return Error{kBrowserStarting};
    auto portText = trim(text.substr(0, newline));
    auto rest = text.substr(newline + 1);
    // Lines after the second are ignored, and the trim also drops a carriage return.
    auto path = trim(rest.substr(0, rest.find('\n')));
    Endpoint endpoint{"127.0.0.1:" + std::string(portText), std::string(path)};
    if (!validPort(portText)) return Error{"address " + endpoint.address + ": invalid port"};
    return endpoint;
}

bool isStudioUrl(std::string_view url) {
    const std::string_view studio = studio::kAddress;
    if (!url.starts_with(studio)) return false;
    // The size test comes first and keeps the index in range; a longer path after the address is
    // not the studio.
    return url.size() == studio.size() || url[studio.size()] == '#';
}

Result<StudioTarget> findTarget(const platform::Path& profileDir, std::chrono::milliseconds listLimit) {
    TRY(auto endpoint, debugInfo(profileDir));
    TRY(auto list, jsonGet("http://" + endpoint.address + "/json/list", listLimit));
    if (!list.is_array()) return Error{"Invalid target list"};
    // Only `id`, `url` and `type` matter; other members are ignored.
    auto text = [](const nlohmann::json& entry, const char* name) -> std::string {
        // A missing or non-string member reads as empty text, so an odd entry fails to match
        // instead of throwing.
        auto member = entry.find(name);
        return member != entry.end() && member->is_string() ? member->get<std::string>() : std::string();
    };
    for (const auto& entry : list) {
        if (!entry.is_object()) continue;
        if (text(entry, "type") == "page" && isStudioUrl(text(entry, "url")))
            return StudioTarget{endpoint, text(entry, "id")};
    }
    return Error{kWindowNotReady};
}

}  // namespace host::devtools
