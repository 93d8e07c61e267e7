/*
 * Answers the programs' questions to the system with POSIX calls and OpenSSL's digests and random
 * source. The functions keep no state between calls, so they need no set order. File and folder
 * failures come back as an Error built from errno, naming the step and the path.
 */
#include <fcntl.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system.hpp"

namespace platform {

std::string env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
}

Path localAppData() {
    // A variable set to nothing reads like an unset one, so the search moves on to the next.
    if (auto v = env("LOCALAPPDATA"); !v.empty()) return Path(v);
    if (auto v = env("XDG_DATA_HOME"); !v.empty()) return Path(v);
    if (auto v = env("HOME"); !v.empty()) return Path(v) / ".local" / "share";
    return {};
}

Status makePrivateDirs(const Path& path) {
    const std::string& text = path.utf8();
    // Each folder from the top down: every prefix that ends before a
    // separator, then the whole path.
    for (std::size_t end = 1; end <= text.size(); ++end) {
        if (end < text.size() && text[end] != '/') continue;
        // Skips the root and doubled or trailing slashes: "/a//b/" makes "/a", then "/a//b".
        if (text[end - 1] == '/') continue;
        const std::string partial = text.substr(0, end);
        // EEXIST also covers a plain file in the way; a later mkdir or the check after the loop
        // reports it.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return Error{"mkdir " + partial + ": " + std::strerror(errno)};
    }
    // stat follows links, so a link to a folder passes; an empty path, which skips the loop, fails
    // here.
    struct stat st {};
    if (::stat(text.c_str(), &st) != 0) return Error{"stat " + text + ": " + std::strerror(errno)};
    if (!S_ISDIR(st.st_mode)) return Error{"mkdir " + text + ": not a directory"};
    return {};
}

Result<std::string> readFile(const Path& path) {
    int fd = ::open(path.utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error{"open " + path.utf8() + ": " + std::strerror(errno)};
    std::string data;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The text is built before close, which may change errno.
            std::string text = "read " + path.utf8() + ": " + std::strerror(errno);
            ::close(fd);
            return Error{text};
        }
        // Only a read of zero bytes ends the loop, never a size asked beforehand: files under
        // /proc report size 0 yet have content.
        if (n == 0) break;
        data.append(buffer, size_t(n));
    }
    ::close(fd);
    return data;
}

bool exists(const Path& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing.
    return ::lstat(path.utf8().c_str(), &st) == 0;
}

void showError(const std::string& text) {
    std::string line = text;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "Kinovent: %s\n", line.c_str());
    std::fflush(stderr);
}

Result<std::string> randomBytes(size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1) {
        return Error{"crypto/rand: the system random source failed"};
    }
    return out;
}

std::string sha256(std::string_view data) {
    std::string out(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

std::string sha1(std::string_view data) {
    std::string out(SHA_DIGEST_LENGTH, '\0');
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
         reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

std::size_t openFileLimit() {
    rlimit limit{};
    // A failed query and an unlimited setting both give 0.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return static_cast<std::size_t>(limit.rlim_cur);
}

bool listenerReusesAddress() { return true; }

std::vector<Path> browserCandidates() {
    // A chosen browser replaces the whole list, so no other is offered if it fails to start.
    if (auto chosen = env("CHROME_PATH"); !chosen.empty()) return {chosen};
    return {"/opt/google/chrome/chrome", "/usr/bin/google-chrome-stable", "/usr/bin/google-chrome",
            "/usr/bin/chromium", "/usr/bin/chromium-browser"};
}

std::vector<std::string> extraBrowserArguments() { return {"--enable-features=WebBluetooth"}; }

}  // namespace platform
