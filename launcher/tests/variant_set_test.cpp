/*
 * Checks the packed page variants from both ends. Good pages are fetched by name through
 * launcher::embedded and compared with the pages the build left in KV_GEN_DIR. Damaged sets are
 * made by editing a copy of variants.bin and handed straight to unpackVariant, which must return
 * an error for each.
 */
#include <gtest/gtest.h>

#include "common/platform/files.hpp"
#include "common/platform/system.hpp"
#include "launcher/embedded.hpp"
#include "launcher/extract.hpp"
#include "launcher/variant_set.hpp"

namespace {

// An unreadable page comes back empty, so the size check in the caller fails and names the port.
std::string built(unsigned port) {
    auto bytes = platform::readFile(platform::Path(KV_GEN_DIR) / "boots" / (std::to_string(port) + ".html"));
    return bytes.ok() ? *bytes : std::string{};
}

std::string packedSet() { return *platform::readFile(platform::Path(KV_GEN_DIR) / "variants.bin"); }

}  // namespace

TEST(VariantSet, RebuildsEveryVariantByteForByte) {
    for (unsigned port = 43183; port <= 43199; ++port) {
        auto variant = launcher::embedded::file("boots/" + std::to_string(port) + ".html");
        ASSERT_TRUE(variant.ok()) << port << ": " << variant.error().text;
        const std::string expected = built(port);
        ASSERT_EQ(expected.size(), launcher::kVariantLength) << port;
        EXPECT_TRUE(*variant == expected) << "port " << port << " differs from the build's variant";
    }
}

TEST(VariantSet, UnknownNamesAndPortsAreMissingFiles) {
    // 43182 and 43200 sit just outside the range 43183 to 43199 that the test above walks.
    for (const char* name : {"boots/43182.html", "boots/43200.html", "boots/4318.html", "boots/+4318.html",
                             "boots/43183.htm", "43183.html", "boots/43183.html.gz"})
        EXPECT_EQ(launcher::embedded::file(name).error().text, std::string("open ") + name + ": file does not exist")
            << name;
}

TEST(VariantSet, DamagedSetsAreRefusedNotRead) {
    const std::string packed = packedSet();
    // The untouched set must unpack, or the refusals below would prove nothing.
    ASSERT_TRUE(launcher::unpackVariant(packed, 43199).ok());
    // Every cut short of the whole set fails for the last variant, and a
    // cut through the header fails for the first one too.
    for (std::size_t cut : {std::size_t(0), std::size_t(3), std::size_t(9), packed.size() / 2, packed.size() - 1})
        EXPECT_FALSE(launcher::unpackVariant(packed.substr(0, cut), 43199).ok()) << cut;
    EXPECT_FALSE(launcher::unpackVariant(packed.substr(0, 40), 43183).ok());
    std::string badMagic = packed;
    badMagic[0] = 'X';
    EXPECT_FALSE(launcher::unpackVariant(badMagic, 43183).ok());
    // The first variant made to copy from itself, which is not built yet.
    auto u32At = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(packed[at])) | std::uint32_t(std::uint8_t(packed[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(packed[at + 2])) << 16 | std::uint32_t(std::uint8_t(packed[at + 3])) << 24;
    };
    // Skips the magic and the variant length, 4 bytes each. Each field after them is a 4-byte size
    // and then that many bytes.
    std::size_t at = 8;
    for (int field = 0; field < 3; ++field) at += 4 + u32At(at);  // head, tail, base
    at += 4;                                                       // variant count
    // Proves the walk ended on the first entry's port before the bytes behind it are changed.
    ASSERT_EQ(u32At(at), 43183u);
    std::string selfReference = packed;
    // Low byte of the entry's reference. Only the base, index 0, exists at this point, so 1 is out
    // of range.
    selfReference[at + 4] = 1;
    EXPECT_FALSE(launcher::unpackVariant(selfReference, 43183).ok());
}
