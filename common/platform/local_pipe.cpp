#include "local_pipe.hpp"

#include <mutex>

namespace platform {

// The process-wide name prefix, the same on every system.

namespace {
std::mutex prefixMutex;
std::string pipePrefix;
}  // namespace

void setLocalPipePrefix(const std::string& prefix) {
    std::lock_guard lock(prefixMutex);
    pipePrefix = prefix;
}

// Used by both implementations to turn a name into the one on the system.
std::string prefixedPipeName(const std::string& name) {
    std::lock_guard lock(prefixMutex);
    return pipePrefix + name;
}

}  // namespace platform
