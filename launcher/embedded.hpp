#pragma once
// The data the launcher carries, linked in by the build.
#include <string>
#include <string_view>

#include "../common/result.hpp"

namespace launcher::embedded {

// One gzip member of the finished studio host image.
std::string_view coreImage();
// The page slot's file offset in that image, as the build wrote it
// (decimal and a line feed).
std::string_view slotOffsetText();
// A file of the embedded tree: "boots/<port>.html" for each bridge port,
// rebuilt from the packed variants.
Result<std::string> file(const std::string& name);
// The overlay page served to OBS.
std::string_view overlayPage();

}  // namespace launcher::embedded
