/*
 * Hands out data linked into the program as string views, and rebuilds the page for one port from
 * the packed variants on request. The views point straight at the linked bytes, so nothing is
 * copied or freed.
 */
#include "embedded.hpp"

#include <charconv>

#include "variant_set.hpp"

// Symbols defined by the generated assembler files that .incbin the data.
#define KV_BLOB(name)                  \
    extern "C" const char name[];      \
    extern "C" const char name##_end[];
KV_BLOB(kv_core_image)
KV_BLOB(kv_slot_offset)
KV_BLOB(kv_overlay_page)
KV_BLOB(kv_variants)
#undef KV_BLOB

namespace launcher::embedded {

namespace {

std::string_view blob(const char* begin, const char* end) { return {begin, size_t(end - begin)}; }

}  // namespace

std::string_view coreImage() { return blob(kv_core_image, kv_core_image_end); }
std::string_view slotOffsetText() { return blob(kv_slot_offset, kv_slot_offset_end); }
std::string_view overlayPage() { return blob(kv_overlay_page, kv_overlay_page_end); }

Result<std::string> file(const std::string& name) {
    constexpr std::string_view prefix = "boots/", suffix = ".html";
    const std::string_view view(name);
    unsigned port = 0;
    // The length check demands exactly five characters for the port: boots/43185.html passes with
    // 16 characters in all.
    if (view.size() == prefix.size() + 5 + suffix.size() && view.starts_with(prefix) && view.ends_with(suffix)) {
        auto digits = view.substr(prefix.size(), 5);
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // Text such as 12a45 stops the parse early and counts as port 0, as 00000 does, so both
        // end in the error below.
        if (ec != std::errc{} || end != digits.data() + digits.size()) port = 0;
    }
    if (port == 0) return Error{"open " + name + ": file does not exist"};
    return unpackVariant(blob(kv_variants, kv_variants_end), port);
}

}  // namespace launcher::embedded
