#include "variant_set.hpp"

#include <cstdint>
#include <vector>

#include "../common/encoding.hpp"

namespace launcher {

namespace {

constexpr std::uint32_t kCopy = 0;
constexpr std::uint32_t kLiteral = 1;
// Longest variant a set may describe, and most variants it may list.
constexpr std::uint32_t kLengthLimit = 1u << 20;
constexpr std::uint32_t kCountLimit = 64;

// Reads the set front to back; any read past its end marks it bad.
class Reader {
public:
    explicit Reader(std::string_view data) : data_(data) {}

    std::uint32_t u32() {
        auto bytes = take(4);
        if (bytes.size() != 4) return 0;
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        return value;
    }
    std::string_view take(std::size_t count) {
        if (count > data_.size() - at_) {
            bad_ = true;
            at_ = data_.size();
            return {};
        }
        auto out = data_.substr(at_, count);
        at_ += count;
        return out;
    }
    std::string_view sized() { return take(u32()); }
    bool bad() const { return bad_; }

private:
    std::string_view data_;
    std::size_t at_ = 0;
    bool bad_ = false;
};

// Bit `i` of `bytes`, counted from each byte's least significant bit.
int bitAt(std::string_view bytes, std::uint64_t i) {
    return (static_cast<unsigned char>(bytes[i >> 3]) >> (i & 7)) & 1;
}

class BitWriter {
public:
    void put(int bit) {
        if ((count_ & 7) == 0) out_ += '\0';
        if (bit) out_.back() = char(out_.back() | (1 << (count_ & 7)));
        ++count_;
    }
    // Whole bytes when `count` is a multiple of 8; otherwise the bits are
    // copied one by one.
    void copy(std::string_view from, std::uint64_t first, std::uint64_t count) {
        if ((count_ & 7) == 0 && (first & 7) == 0 && (count & 7) == 0) {
            out_.append(from.substr(first >> 3, count >> 3));
            count_ += count;
            return;
        }
        for (std::uint64_t i = 0; i < count; ++i) put(bitAt(from, first + i));
    }
    bool wholeBytes() const { return (count_ & 7) == 0; }
    std::uint64_t bits() const { return count_; }
    std::string& bytes() { return out_; }

private:
    std::string out_;
    std::uint64_t count_ = 0;
};

}  // namespace

Result<std::string> unpackVariant(std::string_view packed, unsigned port) {
    const Error invalid{"page variants: damaged variant set"};
    Reader in(packed);
    if (in.take(4) != "KVV2") return invalid;
    const std::uint32_t length = in.u32();
    if (length > kLengthLimit) return invalid;
    // Base64 turns every 6 bits of payload into one byte of the variant.
    const std::uint64_t payloadLimit = std::uint64_t(length) * 6;
    const auto head = in.sized();
    const auto tail = in.sized();
    // The base, then the payload of every variant read so far: a variant
    // copies from one listed before it.
    std::vector<std::string> payloads{std::string(in.sized())};
    const std::uint32_t count = in.u32();
    if (count > kCountLimit) return invalid;
    for (std::uint32_t left = count; left > 0 && !in.bad(); --left) {
        const std::uint32_t entryPort = in.u32();
        const std::uint32_t reference = in.u32();
        if (reference >= payloads.size()) return invalid;
        const std::string_view from = payloads[reference];
        const std::uint64_t fromBits = std::uint64_t(from.size()) * 8;
        BitWriter payload;
        for (std::uint32_t runs = in.u32(); runs > 0 && !in.bad(); --runs) {
            const std::uint32_t kind = in.u32();
            const std::uint64_t bits = in.u32();
            if (bits > payloadLimit - payload.bits()) return invalid;
            if (kind == kCopy) {
                const std::uint64_t first = in.u32();
                if (first > fromBits || bits > fromBits - first) return invalid;
                payload.copy(from, first, bits);
            } else if (kind == kLiteral) {
                auto literal = in.take((bits + 7) / 8);
                if (!in.bad()) payload.copy(literal, 0, bits);
            } else {
                return invalid;
            }
        }
        if (in.bad()) break;
        if (!payload.wholeBytes()) return invalid;
        if (entryPort != port) {
            payloads.push_back(std::move(payload.bytes()));
            continue;
        }
        std::string variant(head);
        variant += encoding::base64(payload.bytes());
        variant += tail;
        if (variant.size() > length) return invalid;
        variant.resize(length, ' ');
        return variant;
    }
    if (in.bad()) return invalid;
    return Error{"open boots/" + std::to_string(port) + ".html: file does not exist"};
}

}  // namespace launcher
