#pragma once
// Numbers as text, apart from encoding.hpp so that only the programs that
// write numbers link it (and std::from_chars with it).
#include <string>

namespace encoding {

// The shortest text that reads back as the finite `value`, in the form
// std::to_chars(first, last, value) writes: fixed or scientific notation,
// whichever is shorter, fixed on a tie ("0.25", "1e+21", "-3"). Written with
// the C library so that the Windows programs do without libstdc++'s
// floating-point to_chars and its tables.
std::string shortestNumber(double value);

}  // namespace encoding
