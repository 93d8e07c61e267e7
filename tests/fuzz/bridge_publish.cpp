// A snapshot published to the stream bridge: decoded, cleaned and encoded
// again, and the encoding must decode as well.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "launcher/snapshot.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto snapshot = launcher::decodeSnapshot(std::string_view(reinterpret_cast<const char*>(data), size));
    if (snapshot.failed()) return 0;
    launcher::cleanSnapshot(*snapshot);
    const std::string encoded = launcher::encodeSnapshot(*snapshot);
    if (encoded.size() <= launcher::kPublishLimit && launcher::decodeSnapshot(encoded).failed()) std::abort();
    return 0;
}
