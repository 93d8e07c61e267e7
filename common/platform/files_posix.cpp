/*
 * Implements the file helpers on POSIX calls and reports failures as an Error naming the
 * operation, the path and the errno text. A temporary file is made by createTempFile, filled by
 * write, shut by close, and can then be moved into place with replaceFile. The flock taken at
 * creation is what ties separate processes together: removeUnusedFile asks for the same lock and
 * deletes the file only if it gets it.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "files.hpp"
#include "system.hpp"

namespace platform {

namespace {

// Reads errno, so call it straight after the failing call, before another library call can
// overwrite the value.
Error systemError(const std::string& op, const Path& path) {
    return Error{op + " " + path.utf8() + ": " + std::strerror(errno)};
}

Status writeAll(int fd, const Path& path, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return systemError("write", path);
        }
        // write may take fewer bytes than offered: with 10 bytes left and n = 4, the next round
        // sends the remaining 6.
        data.remove_prefix(size_t(n));
    }
    return {};
}

}  // namespace

Status writePrivateFile(const Path& path, std::string_view data) {
    int fd = ::open(path.utf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return systemError("open", path);
    Status written = writeAll(fd, path, data);
    // The descriptor is closed even after a failed write, but the write's error is kept, since it
    // came first.
    if (::close(fd) != 0 && written.ok()) written = systemError("close", path);
    return written;
}

struct TempFile::Handle {
    Path path;
    int fd = -1;
};

TempFile::TempFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;
TempFile::~TempFile() {
    // A file given up without close() is abandoned: its writer has already
    // failed or is being unwound, and the caller removes it.
    if (handle_) (void)close();
}

const Path& TempFile::path() const { return handle_->path; }

Status TempFile::write(std::string_view data) {
    if (handle_->fd < 0) return Error{"write " + handle_->path.utf8() + ": file already closed"};
    return writeAll(handle_->fd, handle_->path, data);
}

Status TempFile::close() {
    if (handle_->fd < 0) return {};
    // The field becomes -1 before the close, so even a failed close is not repeated by the
    // destructor on a number that may already belong to another file.
    int fd = std::exchange(handle_->fd, -1);
    if (::close(fd) != 0) return systemError("close", handle_->path);
    return {};
}

Result<TempFile> createTempFile(const Path& folder, std::string_view prefix,
                                std::string_view suffix) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
        TRY(auto random, randomBytes(4));
        uint32_t number = 0;
        // Packs the four bytes with the first one highest: 1, 2, 3, 4 gives 0x01020304, which
        // appears in the name as 16909060.
        for (unsigned char c : random) number = number << 8 | c;
        auto path = folder / (std::string(prefix) + std::to_string(number) + std::string(suffix));
        int fd = ::open(path.utf8().c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // Held while the file is open, so that removeUnusedFile leaves it.
            ::flock(fd, LOCK_EX | LOCK_NB);
            return TempFile(std::make_unique<TempFile::Handle>(TempFile::Handle{path, fd}));
        }
        // Only a name that is already taken is worth another random number; an error such as a
        // missing folder would just repeat.
        if (errno != EEXIST) return systemError("open", path);
    }
    return Error{"open " + (folder / (std::string(prefix) + "*" + std::string(suffix))).utf8() +
                 ": too many existing temporary files"};
}

Status makeExecutable(const Path& path) {
    if (::chmod(path.utf8().c_str(), 0700) != 0) return systemError("chmod", path);
    return {};
}

Status replaceFile(const Path& from, const Path& to) {
    if (::rename(from.utf8().c_str(), to.utf8().c_str()) != 0)
        return Error{"rename " + from.utf8() + " " + to.utf8() + ": " + std::strerror(errno)};
    return {};
}

void removeFile(const Path& path) { ::unlink(path.utf8().c_str()); }

void removeUnusedFile(const Path& path) {
    // With O_NOFOLLOW a symbolic link fails to open and is left alone.
    int fd = ::open(path.utf8().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.utf8().c_str());
    ::close(fd);
}

Result<std::vector<std::string>> folderEntries(const Path& folder) {
    DIR* dir = ::opendir(folder.utf8().c_str());
    if (!dir) return systemError("open", folder);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        // The entry's storage may be reused by the next readdir, so the name is copied into the
        // vector within this round.
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

std::string_view executableSuffix() { return ""; }

char Path::separator() { return '/'; }

}  // namespace platform
