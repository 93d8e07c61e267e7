// A request target of the stream bridge: path and query split, the path
// decoded, and the values the bridge looks up.
#include <cstdint>
#include <string_view>

#include "launcher/bridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto target = launcher::splitTarget(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char* name : {"key", "token", ""}) (void)launcher::queryValue(target.query, name);
    return 0;
}
