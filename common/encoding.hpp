#pragma once
// Text encodings of bytes and a timing-safe comparison.
#include <optional>
#include <string>
#include <string_view>

namespace encoding {

std::string base64(std::string_view bytes);              // standard alphabet, "=" padding
std::string base64url(std::string_view bytes);           // URL-safe alphabet, no padding
std::optional<std::string> fromBase64(std::string_view text);  // standard alphabet, padding required
std::string hex(std::string_view bytes);                 // lowercase
std::optional<std::string> fromHex(std::string_view text);  // either case, even length

// Compares two secrets without leaking where they differ; a length
// mismatch is answered at once (lengths are not secret here).
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace encoding
