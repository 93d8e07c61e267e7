#pragma once
// The DevTools HTTP client: plain GETs to the browser's DevTools port.
// Every request has an overall limit of 2 s (connection, request and the
// whole reply), no proxy is ever consulted, and reply bodies are cut at
// 2 MiB. Safe to use from several threads at once: each request has its own
// connection.
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "../common/result.hpp"

namespace host::devtools {

inline constexpr std::size_t kReplyCutoff = 2 * 1024 * 1024;
inline constexpr std::chrono::milliseconds kRequestLimit{2000};

// GET of an "http://host:port/path" address. A status other than 200 gives
// "HTTP <status>"; otherwise the body, at most kReplyCutoff bytes of it.
// `limit` is kRequestLimit but for tests about size on a slow machine.
Result<std::string> httpGet(std::string_view url, std::chrono::milliseconds limit = kRequestLimit);

// httpGet, then the body decoded as one JSON value.
Result<nlohmann::json> jsonGet(std::string_view url, std::chrono::milliseconds limit = kRequestLimit);

}  // namespace host::devtools
