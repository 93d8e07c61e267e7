#pragma once
// Reading JSON objects the lenient way the page and the Discord client are
// read: member names match without regard to case (a later match wins),
// unknown members are ignored and null counts as left out.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace host::discord {

// Whether two member names are equal without regard to case, with the same
// folding for "ſ" (U+017F) and the Kelvin sign (U+212A) as for s and k.
bool sameMemberName(std::string_view a, std::string_view b);

// The last member of `object` whose name matches, or nullptr. Null values
// count as absent.
const nlohmann::ordered_json* findMember(const nlohmann::ordered_json& object, std::string_view name);

}  // namespace host::discord
