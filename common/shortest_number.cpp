#include "shortest_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace encoding {

namespace {

// std::from_chars rounds correctly everywhere; mingw's strtod does not for
// the smallest magnitudes.
double readsAs(const std::string& text) {
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

}  // namespace

std::string shortestNumber(double value) {
    // The fewest significant digits that read back as the value: at each
    // length the nearest candidate ("%.*e" rounds to it) or, beside a power
    // of two where the gaps below and above differ, its neighbour across
    // the value.
    std::string sign, mantissa;
    if (std::signbit(value)) {
        sign = "-";
        value = -value;
    }
    int exponent = 0;
    for (int digits = 1; digits <= 17 && mantissa.empty(); ++digits) {
        char text[40];
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        // text is "d[.ddd]e<sign><exponent>".
        const std::string_view all(text);
        const auto e = all.find('e');
        std::string nearest;
        for (char c : all.substr(0, e))
            if (c != '.') nearest += c;
        const int scale = std::atoi(text + e + 1) - (digits - 1);  // value ~ nearest * 10^scale
        const auto number = std::strtoull(nearest.c_str(), nullptr, 10);
        for (auto candidate : {number, number + 1, number - 1}) {
            auto written = std::to_string(candidate);
            if (candidate == 0 && value != 0) continue;
            if (readsAs(written + "e" + std::to_string(scale)) != value) continue;
            if (written.size() > std::size_t(digits)) continue;  // a carry to one more digit
            exponent = scale + int(written.size()) - 1;
            mantissa = written;
            break;
        }
    }
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    const int count = int(mantissa.size());

    std::string fixed;
    if (exponent < 0) {
        fixed.append("0.").append(std::size_t(-exponent - 1), '0').append(mantissa);
    } else if (count <= exponent + 1) {
        // Any digits in place of the padding zeros are as short; the exact
        // integer (a padded value is one) is the closest of them.
        char exact[320];
        std::snprintf(exact, sizeof exact, "%.0f", value);
        fixed = exact;
    } else {
        fixed.append(mantissa, 0, std::size_t(exponent + 1)).append(".").append(mantissa, std::size_t(exponent + 1));
    }
    const int magnitude = exponent < 0 ? -exponent : exponent;
    std::string scientific(1, mantissa[0]);
    if (count > 1) scientific.append(".").append(mantissa, 1);
    scientific.append(exponent < 0 ? "e-" : "e+").append(magnitude < 10 ? "0" : "").append(std::to_string(magnitude));
    return sign.append(scientific.size() < fixed.size() ? scientific : fixed);
}

}  // namespace encoding
