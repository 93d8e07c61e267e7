/*
 * Checks base64, hex, the constant-time comparison and number writing. The first three are held to
 * fixed inputs, and malformed text must give a result that tests false. Number writing is compared
 * with std::to_chars over edge cases, powers of two and seeded random values.
 */
#include "common/encoding.hpp"
#include "common/shortest_number.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

TEST(Encoding, Base64MatchesTheStandardVectors) {
    struct Case {
        const char* in;
        const char* standard;
        const char* url;
    };
    // The last case, fb ff, splits into the six-bit groups 62, 63 and 60, so it reaches the two
    // characters in which the alphabets differ: +/8= against -_8.
    for (auto c : {Case{"", "", ""}, Case{"f", "Zg==", "Zg"}, Case{"fo", "Zm8=", "Zm8"}, Case{"foo", "Zm9v", "Zm9v"},
                   Case{"foob", "Zm9vYg==", "Zm9vYg"}, Case{"\xfb\xff", "+/8=", "-_8"}}) {
        EXPECT_EQ(encoding::base64(c.in), c.standard) << c.in;
        EXPECT_EQ(encoding::base64url(c.in), c.url) << c.in;
        EXPECT_EQ(encoding::fromBase64(c.standard), std::string(c.in));
    }
}

TEST(Encoding, Base64DecoderRefusesMalformedText) {
    // Covers missing and excess padding, a foreign character, a leading = and text after the
    // padding.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v!A==", "=Zg=", "Zg==Zg=="}) EXPECT_FALSE(encoding::fromBase64(bad)) << bad;
}

TEST(Encoding, HexRoundTripsInEitherCase) {
    // The explicit length keeps the leading zero byte, where a plain literal would end.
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

// std::to_chars is the reference: the bridge wrote its numbers with it.
TEST(Encoding, ShortestNumberWritesWhatToCharsWrites) {
    auto reference = [](double value) {
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        return std::string(buffer, end);
    };
    std::vector<double> values{0.0, -0.0, 1.0, -3.0, 0.25, 0.1, 0.3, 1.0 / 3.0, 100.0, 1e15, 1e16, 1e21, 1e22,
                               123456789012345678.0, 1e-5, 1e-7, 5e-324, 2.2250738585072014e-308,
                               1.7976931348623157e308, 0.5625, 4.35, 0.000123, 1234.5, 9.999999999999999e22};
    // Runs from the smallest subnormal to the largest finite power of two. At a normal power of
    // two the gap to the double below is half the gap above.
    for (int power = -1074; power <= 1023; ++power) values.push_back(std::ldexp(1.0, power));
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        double bits;
        std::uint64_t word = random();
        std::memcpy(&bits, &word, sizeof bits);
        // Random bits can also form infinities and NaN, which lie outside shortestNumber's finite
        // input.
        if (std::isfinite(bits)) values.push_back(bits);
        values.push_back(double(random() % 2000001) / 1e6);  // landmark-like coordinates
        values.push_back(double(random() % 100000) * 0.01 - 500);
    }
    int wrong = 0;
    for (double value : values) {
        const auto expected = reference(value);
        const auto actual = encoding::shortestNumber(value);
        // Each mismatch is counted, but only the first ten are printed.
        if (actual != expected && ++wrong <= 10) ADD_FAILURE() << "wrote " << actual << ", expected " << expected;
    }
    EXPECT_EQ(wrong, 0);
}
