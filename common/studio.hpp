#pragma once
// What the launcher and the studio host must agree on: where the studio is
// served and where both keep their files.
#include "common/constants.hpp"

namespace studio {

// The studio host's one address (common/constants.json): the launcher checks
// the port is free, the stream bridge admits the page from this origin, the
// host serves it there.
inline constexpr unsigned short kPort = constants::kStudioPort;
inline constexpr const char* kHost = constants::kStudioHost;
inline constexpr const char* kOrigin = constants::kStudioOrigin;
inline constexpr const char* kAddress = constants::kStudioAddress;

// The data folder, under the local application data folder.
inline constexpr const char* kDataFolderName = "LumaretTrainingStudio";

// The studio host's exit code after a failure it has shown the user
// itself (the launcher then adds no message of its own); any other
// non-zero end is a crash.
inline constexpr int kExitAfterShownFailure = 2;

}  // namespace studio
