#pragma once
// What the launcher and the studio host must agree on: where the studio is
// served and where both keep their files.
namespace studio {

// The studio host's one address: the launcher checks the port is free, the
// stream bridge admits the page from this origin, the host serves it there.
inline constexpr unsigned short kPort = 43182;
inline constexpr const char* kHost = "127.0.0.1:43182";
inline constexpr const char* kOrigin = "http://127.0.0.1:43182";
inline constexpr const char* kAddress = "http://127.0.0.1:43182/";

// The data folder, under the local application data folder.
inline constexpr const char* kDataFolderName = "LumaretTrainingStudio";

// The studio host's exit code after a failure it has shown the user
// itself (the launcher then adds no message of its own); any other
// non-zero end is a crash.
inline constexpr int kExitAfterShownFailure = 2;

}  // namespace studio
