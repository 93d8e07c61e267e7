#include "startup.hpp"

#include <boost/asio/io_context.hpp>
#include <cctype>
#include <charconv>

#include "../common/encoding.hpp"
#include "../common/platform/files.hpp"
#include "../common/platform/process.hpp"
#include "../common/platform/system.hpp"
#include "../common/studio.hpp"
#include "../common/studio_port.hpp"
#include "bridge.hpp"
#include "embedded.hpp"

namespace launcher {

namespace {

constexpr const char* kPortFile = "obs-port.txt";
constexpr const char* kKeyFile = "obs-link.key";
constexpr std::size_t kKeyBytes = 24;

// The whole file as a decimal number, nothing else around it.
unsigned rememberedPort(const platform::Path& dataFolder) {
    auto text = platform::readFile(dataFolder / kPortFile);
    if (text.failed() || text->empty()) return kFirstBridgePort;
    unsigned port = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
    if (ec != std::errc{} || end != text->data() + text->size()) return kFirstBridgePort;
    if (port < kFirstBridgePort || port > kLastBridgePort) return kFirstBridgePort;
    return port;
}

bool isHex(std::string_view text) {
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::vector<unsigned short> bridgeCandidates(const platform::Path& dataFolder) {
    const auto preferred = static_cast<unsigned short>(rememberedPort(dataFolder));
    std::vector<unsigned short> ports{preferred};
    for (unsigned short port = kFirstBridgePort; port <= kLastBridgePort; ++port)
        if (port != preferred) ports.push_back(port);
    return ports;
}

Result<OpenBridge> openBridge(const platform::Path& dataFolder) {
    auto server = std::make_unique<http::Server>(http::Handler{}, bridgeLimits());
    for (auto port : bridgeCandidates(dataFolder))
        if (server->bind(port).ok()) return OpenBridge{std::move(server), port};
    return Error{kNoBridgePort + std::to_string(kFirstBridgePort) + "\u2013" + std::to_string(kLastBridgePort)};
}

Result<std::string> keyFor(const platform::Path& dataFolder) {
    const auto path = dataFolder / kKeyFile;
    if (auto existing = platform::readFile(path);
        existing.ok() && existing->size() == 2 * kKeyBytes && isHex(*existing))
        return *existing;
    TRY(auto random, platform::randomBytes(kKeyBytes));
    std::string key = encoding::hex(random);
    RETURN_IF_FAILED(platform::writePrivateFile(path, key));
    return key;
}

bool run(const CoreSource& core, const Alert& alert) {
    auto fail = [&alert](const std::string& text) {
        alert(text);
        return false;
    };
    const auto base = platform::localAppData();
    if (base.empty()) return fail(kAppDataMissing);
    const auto dataFolder = base / studio::kDataFolderName;
    if (auto made = platform::makePrivateDirs(dataFolder); made.failed())
        return fail(kDataFolderFailed + made.error().text);

    // Only a test: the studio host binds this port itself later.
    {
        boost::asio::io_context io;
        auto probe = http::bindLoopback(io, studio::kPort);
        if (probe.failed()) return fail(studio::portMessage(studio::studioPortUse(), kStudioPortBusy));
    }

    auto bridge = openBridge(dataFolder);
    if (bridge.failed()) return fail(kBridgeFailed + bridge.error().text);
    http::Server& server = *bridge->server;  // closed by its destructor on every way out

    auto key = keyFor(dataFolder);
    if (key.failed()) return fail(kKeyFailed + key.error().text);

    auto corePath = extractCore(dataFolder, bridge->port, core);
    if (corePath.failed()) return fail(kExtractFailed + corePath.error().text);

    const std::string address = "127.0.0.1:" + std::to_string(bridge->port);
    auto router = std::make_shared<Bridge>(address, *key, embedded::overlayPage());
    server.setHandler([router](const http::Request& request) { return router->handle(request); });
    server.setEventSource([router] { return router->stateEvent(); }, kEventInterval, kMaxEventStreams);
    router->onPublish([&server] { server.notifyEvents(); });
    server.start();

    // Remembered so that an overlay address copied into OBS keeps working;
    // a failure only costs that.
    (void)platform::writePrivateFile(dataFolder / kPortFile, std::to_string(bridge->port));

    // The studio host reports its own failures (a missing browser, a browser
    // that cannot start); the launcher only adds an abnormal end. Not tied
    // to the launcher: on Windows the host's own job for its browser would
    // have to nest inside ours.
    const platform::StartOptions options{.workingDir = dataFolder, .sharesErrorOutput = true, .endsWithParent = false};
    auto process = platform::startProcess(*corePath, {}, options);
    const Status ended = process.ok() ? process->wait() : Status(process.error());
    // A studio host that showed its own failure needs no second message.
    if (ended.failed() && ended.error().text != platform::exitStatusText(studio::kExitAfterShownFailure))
        alert(kCoreFailed + ended.error().text);
    server.close();
    return ended.ok();
}

}  // namespace launcher
