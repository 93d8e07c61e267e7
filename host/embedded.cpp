#include "embedded.hpp"

// Symbols defined by the generated assembler files that .incbin the data.
extern "C" const char kv_page_slot[];
extern "C" const char kv_page_slot_end[];
extern "C" const char kv_icon256[];
extern "C" const char kv_icon256_end[];

namespace host::embedded {

std::string_view pageSlot() { return {kv_page_slot, size_t(kv_page_slot_end - kv_page_slot)}; }
std::string_view icon256() { return {kv_icon256, size_t(kv_icon256_end - kv_icon256)}; }

}  // namespace host::embedded
