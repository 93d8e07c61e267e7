#pragma once
// The launcher's run: data folder, port checks, overlay key, extraction,
// the bridge, then the studio host until it ends.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../common/http/server.hpp"
#include "../common/result.hpp"
#include "common/constants.hpp"
#include "extract.hpp"

namespace launcher {

using constants::kFirstBridgePort;
using constants::kLastBridgePort;

inline constexpr const char* kAppDataMissing = "Windows Local AppData folder was not found.";
inline constexpr const char* kDataFolderFailed = "Cannot access Kinovent data: ";
inline constexpr const char* kStudioPortBusy =
    "Kinovent's main application port is already in use. If Kinovent is open, use that window. Otherwise close "
    "old Kinovent processes in Task Manager (or restart Windows), then open this file. Your saved workouts are safe.";
inline constexpr const char* kBridgeFailed = "Cannot start OBS: ";
inline constexpr const char* kKeyFailed = "Cannot prepare the OBS link: ";
inline constexpr const char* kExtractFailed = "Cannot prepare the internal Kinovent application: ";
inline constexpr const char* kCoreFailed = "Kinovent could not start or closed unexpectedly: ";
inline constexpr const char* kNoBridgePort = "no available local OBS port in ";  // and the range

// The bridge listener, bound but not yet serving.
struct OpenBridge {
    std::unique_ptr<http::Server> server;
    unsigned short port = 0;
};

// The ports to try, the one remembered in obs-port.txt first.
std::vector<unsigned short> bridgeCandidates(const platform::Path& dataFolder);
Result<OpenBridge> openBridge(const platform::Path& dataFolder);

// The overlay key from obs-link.key, or a new one written there.
Result<std::string> keyFor(const platform::Path& dataFolder);

using Alert = std::function<void(const std::string&)>;

// The whole run; every failure reaches `alert` once (a studio host that
// failed has shown its own message). False when the start failed or the
// studio host ended with an error.
bool run(const CoreSource& core, const Alert& alert);

}  // namespace launcher
