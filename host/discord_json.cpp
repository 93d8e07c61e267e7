#include "discord_json.hpp"

namespace host::discord {

namespace {

// The name with ASCII letters in lower case and the two non-ASCII letters
// whose case folding reaches an ASCII one replaced by it.
std::string foldName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            out += char(c - 'A' + 'a');
        } else if (name.substr(i, 2) == "\xC5\xBF") {  // long s
            out += 's';
            i += 1;
        } else if (name.substr(i, 3) == "\xE2\x84\xAA") {  // Kelvin sign
            out += 'k';
            i += 2;
        } else {
            out += char(c);
        }
    }
    return out;
}

}  // namespace

bool sameMemberName(std::string_view a, std::string_view b) { return foldName(a) == foldName(b); }

const nlohmann::ordered_json* findMember(const nlohmann::ordered_json& object, std::string_view name) {
    const nlohmann::ordered_json* found = nullptr;
    if (!object.is_object()) return nullptr;
    const std::string wanted = foldName(name);
    for (const auto& [key, value] : object.items()) {
        if (foldName(key) == wanted) found = value.is_null() ? nullptr : &value;
    }
    return found;
}

}  // namespace host::discord
