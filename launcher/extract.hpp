#pragma once
// Writing out the studio host whose page talks to this run's bridge port.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "../common/platform/path.hpp"
#include "../common/result.hpp"

namespace launcher {

inline constexpr const char* kLayoutMismatch = "embedded app layout mismatch";
inline constexpr std::size_t kVariantLength = 209529;
inline constexpr std::size_t kImageLimit = 32u << 20;

// What extraction works from: the compressed studio host image, the file
// tree that holds the page variants, and the slot's offset in the image.
struct CoreSource {
    std::string_view compressedImage;
    std::function<Result<std::string>(const std::string& name)> file;
    std::size_t slotOffset = 0;
};

// The source the launcher carries. A slot offset the build did not write
// correctly fails the layout check.
CoreSource embeddedCore();

// The decompressed content of one gzip member, refused beyond `limit`
// bytes.
Result<std::string> gunzip(std::string_view compressed, std::size_t limit);

// Whether `variant` can go over the slot at `offset` of `image`: the
// variant's length, room for it, and the page marker at the slot.
bool layoutFits(std::string_view image, std::string_view variant, std::size_t offset);

// The studio host for `port` in the data folder, written only when no
// identical file is there; returns its path.
Result<platform::Path> extractCore(const platform::Path& dataFolder, unsigned port,
                                const CoreSource& source);

}  // namespace launcher
