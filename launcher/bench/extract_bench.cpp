// Extraction figures with the embedded studio host: a fresh write into an
// empty data folder against reuse of an identical file.
//   extract_bench [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/constants.hpp"
#include "common/encoding.hpp"
#include "common/platform/system.hpp"
#include "launcher/extract.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// A floating-point duration keeps fractions of a millisecond.
double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. For an
// even count the median is the upper middle value: with 10 rounds, index 5, the sixth smallest.
void print(const char* what, std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::printf("%s: median %.1f ms, min %.1f ms, max %.1f ms (n=%zu)\n", what, values[values.size() / 2],
                values.front(), values.back(), values.size());
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which max raises to 1, so there is at least one
    // figure to print.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const auto core = launcher::embeddedCore();
    std::vector<double> fresh, reuse, inflate;
    for (int i = 0; i < rounds; ++i) {
        // A random name gives each round its own empty folder, without which the first extraction
        // could find an earlier file.
        auto dir = std::filesystem::temp_directory_path() / ("kv-extract-bench-" + encoding::hex(*platform::randomBytes(6)));
        std::filesystem::create_directories(dir);
        auto t0 = Clock::now();
        auto image = launcher::gunzip(core.compressedImage, launcher::kImageLimit);
        auto t1 = Clock::now();
        auto first = launcher::extractCore(platform::Path(dir.string()), constants::kFirstBridgePort, core);
        auto t2 = Clock::now();
        // Same folder and arguments as the call before, so this one meets the file just written.
        auto second = launcher::extractCore(platform::Path(dir.string()), constants::kFirstBridgePort, core);
        auto t3 = Clock::now();
        // Removed before the results are checked, so a failed round leaves no folder behind.
        std::filesystem::remove_all(dir);
        if (image.failed() || first.failed() || second.failed()) {
            std::fprintf(stderr, "extraction failed\n");
            return 1;
        }
        inflate.push_back(millis(t1 - t0));
        fresh.push_back(millis(t2 - t1));
        reuse.push_back(millis(t3 - t2));
    }
    std::printf("image: %zu bytes compressed, %zu bytes\n", core.compressedImage.size(),
                launcher::gunzip(core.compressedImage, launcher::kImageLimit)->size());
    print("decompression alone", inflate);
    print("extraction, fresh write", fresh);
    print("extraction, identical file reused", reuse);
    return 0;
}
