#pragma once
// Small stand-ins for what the build embeds: a gzip of a fake studio host
// image with a page slot in it, and page variants of the right length.
#include <zlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "common/encoding.hpp"
#include "common/platform/system.hpp"
#include "launcher/extract.hpp"

namespace fixtures {

// A file the extraction is writing or left behind: "core-" digits ".tmp".
inline bool isExtractTemp(const std::string& name) {
    return name.size() > 9 && name.starts_with("core-") && name.ends_with(".tmp");
}

inline std::string gzip(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A variant: the marker, a text naming the port, spaces to the full length.
inline std::string variant(unsigned port, std::size_t length = launcher::kVariantLength) {
    std::string text = "<!DOCTYPE html><p>bridge " + std::to_string(port) + "</p>";
    text.resize(length, ' ');
    return text;
}

// An image: `head`, then the slot (the host's own page, spaces and a line
// feed), then `tail`.
inline std::string image(const std::string& head, const std::string& tail = "TAIL",
                         const std::string& marker = "<!DOCTYPE html>") {
    std::string slot = marker + "<p>own page</p>";
    slot.resize(launcher::kVariantLength, ' ');
    slot += '\n';
    return head + slot + tail;
}

// Everything extraction needs, owning its bytes.
struct Source {
    std::string compressed;
    std::map<std::string, std::string> files;
    std::size_t slotOffset = 0;

    launcher::CoreSource view() const {
        launcher::CoreSource s;
        s.compressedImage = compressed;
        s.slotOffset = slotOffset;
        s.file = [this](const std::string& name) -> Result<std::string> {
            auto it = files.find(name);
            if (it == files.end()) return Error{"open " + name + ": file does not exist"};
            return it->second;
        };
        return s;
    }
};

inline Source source(const std::string& head = "HEAD-", const std::string& tail = "TAIL") {
    Source s;
    s.compressed = gzip(image(head, tail));
    s.slotOffset = head.size();
    for (unsigned port = 43183; port <= 43199; ++port)
        s.files["boots/" + std::to_string(port) + ".html"] = variant(port);
    return s;
}

// A test's own view of a path the programs use.
inline std::filesystem::path fsPath(const platform::Path& path) { return std::filesystem::path(path.utf8()); }

// A fresh folder under the system's temporary folder, removed at the end.
struct TempFolder {
    platform::Path path{(std::filesystem::temp_directory_path() /
                         ("kv-launcher-" + encoding::hex(*platform::randomBytes(6))))
                            .string()};
    TempFolder() { std::filesystem::create_directories(fsPath(path)); }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(fsPath(path), ec);
    }
};

inline std::vector<std::string> names(const platform::Path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(fsPath(folder)))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace fixtures
