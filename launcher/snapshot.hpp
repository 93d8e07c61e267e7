#pragma once
// The live state record that the studio page publishes and the overlay
// draws, with the checks and trimming applied on the way in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../common/result.hpp"

namespace launcher {

struct Joint {
    double x = 0, y = 0, v = 0;
};

struct Item {
    std::string name, target;
};

struct Snapshot {
    bool camera = false;
    bool mirror = false;
    double aspect = 0;
    // Absent (null) or an array whose entries may be null.
    std::optional<std::vector<std::optional<Joint>>> joints;
    std::int64_t bpm = 0;
    std::string phase, exercise, reps;
    std::optional<std::vector<Item>> next;
    std::uint64_t seq = 0;
};

inline constexpr std::size_t kPublishLimit = 16 * 1024;
inline constexpr std::size_t kMaxJoints = 33;
inline constexpr std::size_t kMaxNext = 4;
inline constexpr std::size_t kMaxText = 200;
inline constexpr std::int64_t kMaxBpm = 300;
inline constexpr double kDefaultAspect = 16.0 / 9.0;

// Exactly one JSON value with only the snapshot's keys, each of its type,
// within the size rules. The error text says what was wrong (the bridge
// answers every such error the same way).
Result<Snapshot> decodeSnapshot(std::string_view body);

// Face points other than the head, and points far outside the frame, are
// dropped; no joints without the camera; an unusable aspect becomes 16/9.
void cleanSnapshot(Snapshot& snapshot);

// Compact JSON with the keys in the record's order.
std::string encodeSnapshot(const Snapshot& snapshot);

}  // namespace launcher
