// The body of a window action request, as the studio page (or anything else
// on the machine) sends it.
#include <cstdint>
#include <string_view>

#include "host/window_action.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto action = host::requestedAction(std::string_view(reinterpret_cast<const char*>(data), size));
    if (action) (void)host::windowReply(*action, {"normal", {}});
    return 0;
}
