#include "common/encoding.hpp"

#include <gtest/gtest.h>

TEST(Encoding, Base64MatchesTheStandardVectors) {
    struct Case {
        const char* in;
        const char* standard;
        const char* url;
    };
    for (auto c : {Case{"", "", ""}, Case{"f", "Zg==", "Zg"}, Case{"fo", "Zm8=", "Zm8"}, Case{"foo", "Zm9v", "Zm9v"},
                   Case{"foob", "Zm9vYg==", "Zm9vYg"}, Case{"\xfb\xff", "+/8=", "-_8"}}) {
        EXPECT_EQ(encoding::base64(c.in), c.standard) << c.in;
        EXPECT_EQ(encoding::base64url(c.in), c.url) << c.in;
        EXPECT_EQ(encoding::fromBase64(c.standard), std::string(c.in));
    }
}

TEST(Encoding, Base64DecoderRefusesMalformedText) {
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "=Zg=", "Zg==Zg=="}) EXPECT_FALSE(encoding::fromBase64(bad)) << bad;
}

TEST(Encoding, HexRoundTripsInEitherCase) {
    EXPECT_EQ(encoding::hex(std::string("\x00\x9f\xff", 3)), "009fff");
    EXPECT_EQ(encoding::fromHex("009FfF"), std::string("\x00\x9f\xff", 3));
    EXPECT_FALSE(encoding::fromHex("abc"));
    EXPECT_FALSE(encoding::fromHex("zz"));
}

TEST(Encoding, ConstantTimeEqualsNeedsSameLengthAndBytes) {
    EXPECT_TRUE(encoding::constantTimeEquals("secret", "secret"));
    EXPECT_FALSE(encoding::constantTimeEquals("secret", "secreT"));
    EXPECT_FALSE(encoding::constantTimeEquals("secret", "secret "));
    EXPECT_FALSE(encoding::constantTimeEquals("", "x"));
}
