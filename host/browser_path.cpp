/*
 * Tries the platform's candidate paths in order, so an earlier one wins over later ones.
 */
#include "browser_path.hpp"

#include "../common/platform/system.hpp"

namespace host {

Result<platform::Path> browserPath() {
    for (const auto& candidate : platform::browserCandidates())
        if (platform::exists(candidate)) return candidate;
    return Error{kBrowserMissing};
}

}  // namespace host
