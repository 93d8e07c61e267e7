#pragma once
// The operating-system services both programs use. Everything that differs
// between Windows and Linux lives behind the headers in this folder; each has
// a *_windows.cpp and a *_posix.cpp implementation and nothing else in the
// tree asks which system it runs on.
#include <string>
#include <string_view>
#include <vector>

#include "../result.hpp"
#include "path.hpp"

namespace platform {

// The value of an environment variable as UTF-8; empty when unset.
std::string env(const std::string& name);

// The base folder for per-user application data: LOCALAPPDATA on Windows;
// on Linux LOCALAPPDATA when set, else XDG_DATA_HOME, else ~/.local/share.
// Empty when none is available.
Path localAppData();

// Creates the folder and all missing parents, new folders with permission
// bits 0700. Error: the system's text ("Not a directory" where a file
// stands in the way).
Status makePrivateDirs(const Path& path);

// Reads a whole file. Error: the system's text.
Result<std::string> readFile(const Path& path);

// Whether any file system entry exists at the path.
bool exists(const Path& path);

// One modal error box with the caption "Kinovent" (Linux: the same text as
// one line on standard error). Returns when the user has dismissed it.
void showError(const std::string& text);

// Bytes from the operating system's cryptographic random source.
Result<std::string> randomBytes(size_t count);

// Digests from the operating system's crypto provider, as raw bytes.
std::string sha256(std::string_view data);
std::string sha1(std::string_view data);

// Whether a listening socket should set SO_REUSEADDR. On Linux it only lets a
// restart bind past TIME_WAIT; on Windows it would let a second process steal
// a port that is in use, which breaks single-instance detection.
bool listenerReusesAddress();

// How many descriptors the process may hold open at once, where the system
// sets such a limit (Linux: the soft RLIMIT_NOFILE); 0 where it sets none.
std::size_t openFileLimit();

// Where the browser may be installed, in the order to try.
std::vector<Path> browserCandidates();

// Switches the browser needs on this system after the studio's own nine:
// none on Windows; on Linux Chromium keeps Web Bluetooth (the heart-rate
// strap) behind a feature switch.
std::vector<std::string> extraBrowserArguments();

}  // namespace platform
