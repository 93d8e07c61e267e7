#pragma once
// The page variants as the build packs them (packaging/variant-set.mjs): one
// gzip payload whole, each variant's own payload as bit runs copied from it
// (or from a variant listed before) or given literally, and the text around
// the payload.
#include <string>
#include <string_view>

#include "../common/result.hpp"

namespace launcher {

// The variant for `port`, byte for byte as the build made it. A set that
// does not hold the port, or does not read as a set, gives an error.
Result<std::string> unpackVariant(std::string_view packed, unsigned port);

}  // namespace launcher
