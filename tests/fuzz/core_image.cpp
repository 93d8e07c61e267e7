// The launcher's embedded data: the compressed studio host and its layout
// check, and the packed page variants.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "launcher/extract.hpp"
#include "launcher/variant_set.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first variant, and ones that copy from variants before them.
    for (unsigned port : {43183u, 43185u, 43199u}) (void)launcher::unpackVariant(input, port);
    if (size < 4) return 0;
    // The first four bytes pick the slot offset; the rest is the gzip member.
    std::uint32_t offset = 0;
    std::memcpy(&offset, data, 4);
    auto image = launcher::gunzip(input.substr(4), 1 << 20);
    if (image.failed()) return 0;
    const std::string variant(launcher::kVariantLength, ' ');
    (void)launcher::layoutFits(*image, variant, offset % (image->size() + 16));
    return 0;
}
