/*
 * Implements the same file helpers on the Win32 API, converting paths from UTF-8 to wide strings
 * at each call. Failures become an Error with the system's text for the last-error code, which has
 * to be fetched before other calls replace it. A TempFile keeps its handle open without sharing
 * from createTempFile until close, and that takes the place of a separate lock. A finished file
 * has to be closed before replaceFile can rename it.
 */
#include <windows.h>

#include <algorithm>
#include <utility>

#include "files.hpp"
#include "system.hpp"
#include "windows_text.hpp"

namespace platform {

namespace {

// The default argument is evaluated at the call, before the body builds strings that could change
// the last-error value. Callers that do other work in between pass a code they saved.
Error systemError(const std::string& op, const Path& path, DWORD code = GetLastError()) {
    return Error{op + " " + path.utf8() + ": " + systemErrorText(code)};
}

Status writeAll(HANDLE file, const Path& path, std::string_view data) {
    while (!data.empty()) {
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB; 3
        // GiB needs at least three rounds.
        DWORD chunk = DWORD(std::min<size_t>(data.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr)) return systemError("write", path);
        data.remove_prefix(written);
    }
    return {};
}

}  // namespace

// Files in the per-user data folder inherit its access list, which grants
// the user alone; the 0600 bits of Linux have no separate form here.
Status writePrivateFile(const Path& path, std::string_view data) {
    // Share mode 0 keeps others from opening the file while it is being written, and CREATE_ALWAYS
    // empties one that already exists.
    HANDLE file = CreateFileW(widen(path.utf8()).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return systemError("open", path);
    Status written = writeAll(file, path, data);
    // A close failure is reported only if the write succeeded, so the earlier error is not hidden.
    if (!CloseHandle(file) && written.ok()) written = systemError("close", path);
    return written;
}

struct TempFile::Handle {
    Path path;
    // CreateFileW signals failure with INVALID_HANDLE_VALUE rather than null, so the same value
    // marks a closed file here.
    HANDLE file = INVALID_HANDLE_VALUE;
};

TempFile::TempFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;
// A moved-from TempFile has a null handle_, which close() would dereference; hence the check.
TempFile::~TempFile() {
    // A file given up without close() is abandoned: its writer has already
    // failed or is being unwound, and the caller removes it.
    if (handle_) (void)close();
}

const Path& TempFile::path() const { return handle_->path; }

Status TempFile::write(std::string_view data) {
    if (handle_->file == INVALID_HANDLE_VALUE) return Error{"write " + handle_->path.utf8() + ": file already closed"};
    return writeAll(handle_->file, handle_->path, data);
}

Status TempFile::close() {
    if (handle_->file == INVALID_HANDLE_VALUE) return {};
    // Cleared before CloseHandle, so a later close or the destructor cannot close the same handle
    // value twice.
    HANDLE file = std::exchange(handle_->file, INVALID_HANDLE_VALUE);
    if (!CloseHandle(file)) return systemError("close", handle_->path);
    return {};
}

Result<TempFile> createTempFile(const Path& folder, std::string_view prefix,
                                std::string_view suffix) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
        TRY(auto random, randomBytes(4));
        uint32_t number = 0;
        for (unsigned char c : random) number = number << 8 | c;
        auto path = folder / (std::string(prefix) + std::to_string(number) + std::string(suffix));
        HANDLE file = CreateFileW(widen(path.utf8()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return TempFile(std::make_unique<TempFile::Handle>(TempFile::Handle{path, file}));
        DWORD code = GetLastError();
        // Another number is tried only when the name exists; the saved code is passed on because
        // the last-error value may have changed since.
        if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) return systemError("open", path, code);
    }
    return Error{"open " + folder.utf8() + ": too many existing temporary files"};
}

Status makeExecutable(const Path&) {
    return {};
}

Status replaceFile(const Path& from, const Path& to) {
    // Without the flag an existing target would make the move fail. Copying is not enabled, so
    // both paths must be on the same volume.
    if (!MoveFileExW(widen(from.utf8()).c_str(), widen(to.utf8()).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DWORD code = GetLastError();
        return Error{"rename " + from.utf8() + " " + to.utf8() + ": " + systemErrorText(code)};
    }
    return {};
}

void removeFile(const Path& path) { DeleteFileW(widen(path.utf8()).c_str()); }

// A temporary file is opened with no sharing, so the removal fails while
// its writer still has it open.
void removeUnusedFile(const Path& path) { DeleteFileW(widen(path.utf8()).c_str()); }

Result<std::vector<std::string>> folderEntries(const Path& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(widen((folder / "*").utf8()).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return systemError("open", folder);
    std::vector<std::string> names;
    // FindFirstFileW has already filled in the first entry, so the body runs once before
    // FindNextFileW is asked for more.
    do {
        std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(narrow(name));
    } while (FindNextFileW(search, &found));
    // FindNextFileW returns false both at the end and on an error, and only this code tells them
    // apart. It is read before FindClose, which could overwrite it.
    const DWORD code = GetLastError();
    FindClose(search);
    if (code != ERROR_NO_MORE_FILES) return systemError("read", folder, code);
    return names;
}

std::string_view executableSuffix() { return ".exe"; }

char Path::separator() { return '\\'; }

}  // namespace platform
