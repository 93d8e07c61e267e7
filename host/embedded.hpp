#pragma once
// Data the build places inside the studio host image.
#include <string_view>

namespace host::embedded {

// The page slot: the bootstrap page padded with spaces, then one line feed.
std::string_view pageSlot();
// The 256-pixel program icon (PNG), also served as /icon.png.
std::string_view icon256();

}  // namespace host::embedded
