/*
 * Joins path text without consulting the disk; an empty folder yields the name alone, not a path
 * from the root.
 */
#include "path.hpp"

namespace platform {

Path Path::operator/(std::string_view name) const {
    if (text_.empty()) return Path(std::string(name));
    std::string joined = text_;
    if (!isSeparator(joined.back())) joined += separator();
    joined += name;
    return Path(std::move(joined));
}

}  // namespace platform
