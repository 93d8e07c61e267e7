#pragma once
// Private files: written with permission bits 0600, created exclusively
// when they must be new, and moved into place by a rename that replaces.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../result.hpp"
#include "path.hpp"

namespace platform {

// Creates or truncates the file and writes `data` to it; a new file gets
// permission bits 0600. Error: the system's text.
Status writePrivateFile(const Path& path, std::string_view data);

// A file created new and exclusively (permission bits 0600) under a name
// that did not exist before: `prefix`, a random decimal number, `suffix`.
class TempFile {
public:
    struct Handle;
    explicit TempFile(std::unique_ptr<Handle> handle);
    TempFile(TempFile&&) noexcept;
    TempFile& operator=(TempFile&&) noexcept;
    // Closes the file if it is still open; the name stays (see removeFile).
    ~TempFile();

    const Path& path() const;
    // Writes all of `data`. Error: the system's text.
    Status write(std::string_view data);
    // Closes the file; a second close does nothing. Error: the system's text.
    Status close();

private:
    std::unique_ptr<Handle> handle_;
};

Result<TempFile> createTempFile(const Path& folder, std::string_view prefix,
                                std::string_view suffix);

// Marks a file the owner may run (owner read, write and execute on Linux;
// nothing to do on Windows).
Status makeExecutable(const Path& path);

// Renames `from` to `to`, replacing a file named `to` if there is one.
Status replaceFile(const Path& from, const Path& to);

// Removes a file; a missing file or any other failure is ignored.
void removeFile(const Path& path);

// Removes a file unless a TempFile of another program still has it open;
// failures are ignored.
void removeUnusedFile(const Path& path);

// The names of the entries in a folder (not "." or ".."), as UTF-8.
// Error: the system's text.
Result<std::vector<std::string>> folderEntries(const Path& folder);

// The file name ending of programs: ".exe" on Windows, none on Linux.
std::string_view executableSuffix();

}  // namespace platform
