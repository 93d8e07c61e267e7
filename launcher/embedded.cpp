#include "embedded.hpp"

#include <array>
#include <utility>

// Symbols defined by the generated assembler files that .incbin the data.
#define KV_BLOB(name)                  \
    extern "C" const char name[];      \
    extern "C" const char name##_end[];
KV_BLOB(kv_core_image)
KV_BLOB(kv_slot_offset)
KV_BLOB(kv_overlay_page)
KV_BLOB(kv_boot_43183)
KV_BLOB(kv_boot_43184)
KV_BLOB(kv_boot_43185)
KV_BLOB(kv_boot_43186)
KV_BLOB(kv_boot_43187)
KV_BLOB(kv_boot_43188)
KV_BLOB(kv_boot_43189)
KV_BLOB(kv_boot_43190)
KV_BLOB(kv_boot_43191)
KV_BLOB(kv_boot_43192)
KV_BLOB(kv_boot_43193)
KV_BLOB(kv_boot_43194)
KV_BLOB(kv_boot_43195)
KV_BLOB(kv_boot_43196)
KV_BLOB(kv_boot_43197)
KV_BLOB(kv_boot_43198)
KV_BLOB(kv_boot_43199)
#undef KV_BLOB

namespace launcher::embedded {

namespace {

std::string_view blob(const char* begin, const char* end) { return {begin, size_t(end - begin)}; }

#define KV_ENTRY(port) std::pair{"boots/" #port ".html", blob(kv_boot_##port, kv_boot_##port##_end)}
const std::array kFiles{
    KV_ENTRY(43183), KV_ENTRY(43184), KV_ENTRY(43185), KV_ENTRY(43186), KV_ENTRY(43187), KV_ENTRY(43188),
    KV_ENTRY(43189), KV_ENTRY(43190), KV_ENTRY(43191), KV_ENTRY(43192), KV_ENTRY(43193), KV_ENTRY(43194),
    KV_ENTRY(43195), KV_ENTRY(43196), KV_ENTRY(43197), KV_ENTRY(43198), KV_ENTRY(43199),
};
#undef KV_ENTRY

}  // namespace

std::string_view coreImage() { return blob(kv_core_image, kv_core_image_end); }
std::string_view slotOffsetText() { return blob(kv_slot_offset, kv_slot_offset_end); }
std::string_view overlayPage() { return blob(kv_overlay_page, kv_overlay_page_end); }

Result<std::string_view> file(const std::string& name) {
    for (const auto& [path, data] : kFiles)
        if (name == path) return data;
    return Error{"open " + name + ": file does not exist"};
}

}  // namespace launcher::embedded
