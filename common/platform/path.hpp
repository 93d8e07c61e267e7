#pragma once
// A file system path as UTF-8 text. The programs only join names onto the
// folders they are given and hand the result to the system, so text is all
// a path needs to be here; the Windows implementations widen it at each
// system call. (std::filesystem::path is not used: with mingw its
// conversions bring the standard library's whole locale support, about half
// a megabyte, into each program.)
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class Path {
public:
    Path() = default;
    Path(std::string utf8) : text_(std::move(utf8)) {}
    Path(const char* utf8) : text_(utf8) {}

    const std::string& utf8() const { return text_; }
    bool empty() const { return text_.empty(); }

    // `name` inside this folder, joined by the system's separator unless
    // the folder already ends in one.
    Path operator/(std::string_view name) const;

    bool operator==(const Path&) const = default;

    // "\" on Windows, "/" elsewhere.
    static char separator();
    // Whether the system reads `c` as a separator ("/" too on Windows).
    static bool isSeparator(char c) { return c == '/' || c == separator(); }

private:
    std::string text_;
};

}  // namespace platform
