#include "extract.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include "../common/encoding.hpp"
#include "../common/platform/files.hpp"
#include "../common/platform/system.hpp"
#include "embedded.hpp"

namespace launcher {

CoreSource embeddedCore() {
    CoreSource source;
    source.compressedImage = embedded::coreImage();
    source.file = embedded::file;
    auto text = embedded::slotOffsetText();
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::size_t offset = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), offset);
    source.slotOffset = (ec == std::errc{} && end == text.data() + text.size() && !text.empty())
                            ? offset
                            : std::numeric_limits<std::size_t>::max();
    return source;
}

Result<std::string> gunzip(std::string_view compressed, std::size_t limit) {
    z_stream z{};
    // 16 + window bits: a gzip header and trailer (checksum and length).
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return Error{"gzip: cannot start the decompressor"};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    z.avail_in = uInt(compressed.size());
    std::string out;
    out.resize(std::min<std::size_t>(limit + 1, std::max<std::size_t>(compressed.size() * 4, 1 << 16)));
    std::size_t used = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        if (used == out.size()) {
            if (out.size() > limit) break;
            out.resize(std::min(out.size() * 2, limit + 1));
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        z.avail_out = uInt(out.size() - used);
        rc = inflate(&z, Z_NO_FLUSH);
        used = out.size() - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) {
            inflateEnd(&z);
            return Error{"gzip: unexpected end of compressed data"};
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            std::string text = std::string("gzip: ") + (z.msg ? z.msg : "invalid data");
            inflateEnd(&z);
            return Error{text};
        }
    }
    std::size_t trailing = z.avail_in;
    inflateEnd(&z);
    if (used > limit) return Error{"gzip: decompressed data exceeds " + std::to_string(limit) + " bytes"};
    if (trailing != 0) return Error{"gzip: unexpected data after the compressed image"};
    out.resize(used);
    return out;
}

bool layoutFits(std::string_view image, std::string_view variant, std::size_t offset) {
    if (variant.size() != kVariantLength) return false;
    if (offset > image.size() || image.size() - offset <= kVariantLength - 1) return false;
    std::string_view marker(image.data() + offset, 15);
    return marker == "<!DOCTYPE html>" || marker == "<!doctype html>";
}

namespace {

// Removes the temporary file's name on every way out; after the rename
// there is nothing left to remove.
struct RemoveOnExit {
    platform::Path path;
    ~RemoveOnExit() { platform::removeFile(path); }
};

// Temporary files that an earlier run left when it was ended during the
// write ("core-" digits ".tmp"); one still being written is left alone.
void removeLeftTemporaries(const platform::Path& dataFolder) {
    auto names = platform::folderEntries(dataFolder);
    if (names.failed()) return;
    for (const std::string& name : *names) {
        if (name.size() <= 9 || !name.starts_with("core-") || !name.ends_with(".tmp")) continue;
        const auto digits = std::string_view(name).substr(5, name.size() - 9);
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            platform::removeUnusedFile(dataFolder / name);
    }
}

}  // namespace

Result<platform::Path> extractCore(const platform::Path& dataFolder, unsigned port,
                                const CoreSource& source) {
    TRY(auto image, gunzip(source.compressedImage, kImageLimit));

    TRY(auto variant, source.file("boots/" + std::to_string(port) + ".html"));

    if (!layoutFits(image, variant, source.slotOffset)) return Error{kLayoutMismatch};
    // The variant covers all of the slot but its final line feed.
    image.replace(source.slotOffset, variant.size(), variant);

    const std::string digest = platform::sha256(image);
    const auto output = dataFolder / ("Kinovent-core-" + encoding::hex(digest.substr(0, 6)) +
                                      std::string(platform::executableSuffix()));

    removeLeftTemporaries(dataFolder);
    if (auto existing = platform::readFile(output); existing.ok() && platform::sha256(*existing) == digest) {
        // Its content is right, but a copy or a restore may have dropped its
        // execute permission. When that cannot be given back (a read-only
        // folder), starting it says so.
        (void)platform::makeExecutable(output);
        return output;
    }

    TRY(auto temp, platform::createTempFile(dataFolder, "core-", ".tmp"));
    RemoveOnExit cleanup{temp.path()};
    RETURN_IF_FAILED(temp.write(image));
    RETURN_IF_FAILED(temp.close());
    RETURN_IF_FAILED(platform::makeExecutable(temp.path()));
    RETURN_IF_FAILED(platform::replaceFile(temp.path(), output));
    return output;
}

}  // namespace launcher
