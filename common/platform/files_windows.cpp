#include <windows.h>

#include <algorithm>
#include <utility>

#include "files.hpp"
#include "system.hpp"
#include "windows_text.hpp"

namespace platform {

namespace {

Error systemError(const std::string& op, const std::filesystem::path& path, DWORD code = GetLastError()) {
    return Error{op + " " + utf8(path) + ": " + systemErrorText(code)};
}

Status writeAll(HANDLE file, const std::filesystem::path& path, std::string_view data) {
    while (!data.empty()) {
        DWORD chunk = DWORD(std::min<size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr)) return systemError("write", path);
        data.remove_prefix(written);
    }
    return std::nullopt;
}

}  // namespace

// Files in the per-user data folder inherit its access list, which grants
// the user alone; the 0600 bits of Linux have no separate form here.
Status writePrivateFile(const std::filesystem::path& path, std::string_view data) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return systemError("open", path);
    Status failed = writeAll(file, path, data);
    if (!CloseHandle(file) && !failed) failed = systemError("close", path);
    return failed;
}

struct TempFile::Handle {
    std::filesystem::path path;
    HANDLE file = INVALID_HANDLE_VALUE;
};

TempFile::TempFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;
TempFile::~TempFile() {
    if (handle_) close();
}

const std::filesystem::path& TempFile::path() const { return handle_->path; }

Status TempFile::write(std::string_view data) {
    if (handle_->file == INVALID_HANDLE_VALUE) return Error{"write " + utf8(handle_->path) + ": file already closed"};
    return writeAll(handle_->file, handle_->path, data);
}

Status TempFile::close() {
    if (handle_->file == INVALID_HANDLE_VALUE) return std::nullopt;
    HANDLE file = std::exchange(handle_->file, INVALID_HANDLE_VALUE);
    if (!CloseHandle(file)) return systemError("close", handle_->path);
    return std::nullopt;
}

Result<TempFile> createTempFile(const std::filesystem::path& folder, std::string_view prefix,
                                std::string_view suffix) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
        auto random = randomBytes(4);
        if (!random) return random.error();
        uint32_t number = 0;
        for (unsigned char c : *random) number = number << 8 | c;
        auto path = folder / pathFromUtf8(std::string(prefix) + std::to_string(number) + std::string(suffix));
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return TempFile(std::make_unique<TempFile::Handle>(TempFile::Handle{path, file}));
        DWORD code = GetLastError();
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return systemError("open", path, code);
    }
    return Error{"open " + utf8(folder) + ": too many existing temporary files"};
}

Status makeExecutable(const std::filesystem::path&) { return std::nullopt; }

Status replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DWORD code = GetLastError();
        return Error{"rename " + utf8(from) + " " + utf8(to) + ": " + systemErrorText(code)};
    }
    return std::nullopt;
}

void removeFile(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

// A temporary file is opened with no sharing, so the removal fails while
// its writer still has it open.
void removeUnusedFile(const std::filesystem::path& path) { DeleteFileW(path.c_str()); }

std::string_view executableSuffix() { return ".exe"; }

}  // namespace platform
