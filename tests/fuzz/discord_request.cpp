// The body of a Discord presence request from the page.
#include <cstdint>
#include <string_view>

#include "host/discord_endpoint.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)host::discord::decodePresenceRequest(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
