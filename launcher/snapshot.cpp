/*
 * Turns published JSON into a Snapshot, trims its values and writes it out again as compact JSON.
 * The readers in the unnamed namespace check type and keys and throw at the first mismatch;
 * decodeSnapshot catches that, then applies the size limits. Decoding does not trim, so a caller
 * that wants the joint and aspect rules applied must call cleanSnapshot before encodeSnapshot.
 */
#include "snapshot.hpp"

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "../common/shortest_number.hpp"

namespace launcher {

namespace {

using json = nlohmann::json;

// Carries the error text out of the nested readers. It does not derive from std::exception, so a
// reader called outside the matching catch in decodeSnapshot would let it escape.
struct Invalid {
    std::string text;
};

// Refuses unknown keys but not missing ones, so {} passes. The comparison is exact: "Camera" is
// unknown where "camera" is expected.
void onlyKeys(const json& object, std::initializer_list<std::string_view> keys, const char* what) {
    if (!object.is_object()) throw Invalid{std::string(what) + " is not an object"};
    for (const auto& [key, value] : object.items()) {
        bool known = false;
        for (auto k : keys) known = known || key == k;
        if (!known) throw Invalid{std::string("unknown key \"") + key + "\" in " + what};
    }
}

bool asBool(const json& value, const char* name) {
    if (!value.is_boolean()) throw Invalid{std::string(name) + " is not a boolean"};
    return value.get<bool>();
}

double asNumber(const json& value, const char* name) {
    if (!value.is_number()) throw Invalid{std::string(name) + " is not a number"};
    return value.get<double>();
}

// The parser stores a number without a minus sign as unsigned, so 72 takes the second branch and
// -1 the first. The bound keeps the cast from wrapping. 7.0, 1e2 and integers too large for 64
// bits are stored as floating point and fail both tests.
std::int64_t asInteger(const json& value, const char* name) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX))
        return std::int64_t(value.get<std::uint64_t>());
    throw Invalid{std::string(name) + " is not an integer"};
}

// A negative number is stored as signed, so -1 is refused here instead of wrapping to a huge
// value.
std::uint64_t asUnsigned(const json& value, const char* name) {
    if (!value.is_number_unsigned()) throw Invalid{std::string(name) + " is not an unsigned integer"};
    return value.get<std::uint64_t>();
}

std::string asText(const json& value, const char* name) {
    if (!value.is_string()) throw Invalid{std::string(name) + " is not a string"};
    return value.get<std::string>();
}

// Null is a valid joint and stays as an empty entry, which keeps the later ones at their index.
// Keys left out stay 0: {"x":1} gives x 1, y 0, v 0.
std::optional<Joint> asJoint(const json& value) {
    if (value.is_null()) return std::nullopt;
    onlyKeys(value, {"x", "y", "v"}, "joint");
    Joint joint;
    if (auto it = value.find("x"); it != value.end()) joint.x = asNumber(*it, "x");
    if (auto it = value.find("y"); it != value.end()) joint.y = asNumber(*it, "y");
    if (auto it = value.find("v"); it != value.end()) joint.v = asNumber(*it, "v");
    return joint;
}

Item asItem(const json& value) {
    onlyKeys(value, {"name", "target"}, "item");
    Item item;
    if (auto it = value.find("name"); it != value.end()) item.name = asText(*it, "name");
    if (auto it = value.find("target"); it != value.end()) item.target = asText(*it, "target");
    return item;
}

// Fields whose key is absent keep the defaults of Snapshot, so {} gives an aspect of 0 until
// cleanSnapshot replaces it.
Snapshot asSnapshot(const json& value) {
    onlyKeys(value, {"camera", "mirror", "aspect", "joints", "bpm", "phase", "exercise", "reps", "next", "seq"},
             "snapshot");
    Snapshot s;
    for (const auto& [key, v] : value.items()) {
        if (key == "camera") {
            s.camera = asBool(v, "camera");
        } else if (key == "mirror") {
            s.mirror = asBool(v, "mirror");
        } else if (key == "aspect") {
            s.aspect = asNumber(v, "aspect");
        } else if (key == "joints") {
            if (v.is_null()) {
                s.joints.reset();
                continue;
            }
            if (!v.is_array()) throw Invalid{"joints is not an array"};
            // Creates the array even when there are no entries, so that [] stays distinct from
            // null all the way to the encoded text.
            s.joints.emplace();
            for (const auto& entry : v) s.joints->push_back(asJoint(entry));
        } else if (key == "bpm") {
            s.bpm = asInteger(v, "bpm");
        } else if (key == "phase") {
            s.phase = asText(v, "phase");
        } else if (key == "exercise") {
            s.exercise = asText(v, "exercise");
        } else if (key == "reps") {
            s.reps = asText(v, "reps");
        } else if (key == "next") {
            if (v.is_null()) {
                s.next.reset();
                continue;
            }
            if (!v.is_array()) throw Invalid{"next is not an array"};
            s.next.emplace();
            for (const auto& entry : v) s.next->push_back(asItem(entry));
        } else if (key == "seq") {
            s.seq = asUnsigned(v, "seq");
        }
    }
    return s;
}

void appendNumber(std::string& out, double value) { out += encoding::shortestNumber(value); }

// Dumping a single string lets the library do the quoting and escaping. Characters beyond ASCII
// are written as they are, and the replace handler substitutes invalid UTF-8 where the default one
// would throw.
void appendText(std::string& out, const std::string& text) {
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

Result<Snapshot> decodeSnapshot(std::string_view body) {
    // Checked before the parse, so an oversized body costs no parsing; white space counts towards
    // the limit too.
    if (body.size() > kPublishLimit) return Error{"body larger than " + std::to_string(kPublishLimit) + " bytes"};
    json value;
    try {
        // A strict parse: one value, then only white space to the end.
        value = json::parse(body.begin(), body.end());
    } catch (const json::exception& e) {
        return Error{e.what()};
    }
    Snapshot s;
    try {
        s = asSnapshot(value);
    } catch (const Invalid& invalid) {
        return Error{invalid.text};
    }
    if (s.joints && s.joints->size() > kMaxJoints) return Error{"more than 33 joints"};
    if (s.next && s.next->size() > kMaxNext) return Error{"more than 4 next items"};
    // size() counts bytes, not characters: 67 characters of three bytes each make 201 and are
    // refused.
    if (s.phase.size() > kMaxText || s.exercise.size() > kMaxText || s.reps.size() > kMaxText)
        return Error{"text longer than 200 bytes"};
    // asInteger lets negative numbers through, so both ends are checked here.
    if (s.bpm < 0 || s.bpm > kMaxBpm) return Error{"bpm outside 0 to 300"};
    return s;
}

// Works in place and refuses nothing. A dropped joint becomes null and is not erased, because its
// index tells which point it is.
void cleanSnapshot(Snapshot& s) {
    if (s.joints) {
        auto& joints = *s.joints;
        for (std::size_t i = 0; i < joints.size(); ++i) {
            // Indexes 1 to 10 go whatever their values are; index 0 and those from 11 on only have
            // to pass the range check.
            if (i >= 1 && i <= 10) {
                joints[i].reset();
                continue;
            }
            if (!joints[i]) continue;
            const Joint& j = *joints[i];
            // Written so that a NaN also fails the range.
            bool inside = j.x >= -2 && j.x <= 3 && j.y >= -2 && j.y <= 3 && j.v >= 0 && j.v <= 1;
            if (!inside) joints[i].reset();
        }
    }
    if (!s.camera) s.joints.reset();
    // The negated form also catches NaN. The bounds are included: 0.4 and 4 stay, while 0.39 and 0
    // become 16/9.
    if (!(s.aspect >= 0.4 && s.aspect <= 4)) s.aspect = kDefaultAspect;
}

// Writes the keys by hand in a fixed order, since a default json object would sort them by name. A
// new field of Snapshot has to be added here and in asSnapshot, including its key list.
std::string encodeSnapshot(const Snapshot& s) {
    std::string out;
    // Only an estimate to save reallocations, 256 + 33 * 48 = 1840 bytes for a full set of joints;
    // the string still grows when texts are long.
    out.reserve(256 + (s.joints ? s.joints->size() * 48 : 0));
    out += "{\"camera\":";
    out += s.camera ? "true" : "false";
    out += ",\"mirror\":";
    out += s.mirror ? "true" : "false";
    out += ",\"aspect\":";
    appendNumber(out, s.aspect);
    out += ",\"joints\":";
    if (!s.joints) {
        out += "null";
    } else {
        out += '[';
        for (std::size_t i = 0; i < s.joints->size(); ++i) {
            if (i) out += ',';
            const auto& joint = (*s.joints)[i];
            if (!joint) {
                out += "null";
                continue;
            }
            out += "{\"x\":";
            appendNumber(out, joint->x);
            out += ",\"y\":";
            appendNumber(out, joint->y);
            out += ",\"v\":";
            appendNumber(out, joint->v);
            out += '}';
        }
        out += ']';
    }
    out += ",\"bpm\":" + std::to_string(s.bpm);
    out += ",\"phase\":";
    appendText(out, s.phase);
    out += ",\"exercise\":";
    appendText(out, s.exercise);
    out += ",\"reps\":";
    appendText(out, s.reps);
    out += ",\"next\":";
    if (!s.next) {
        out += "null";
    } else {
        out += '[';
        for (std::size_t i = 0; i < s.next->size(); ++i) {
            if (i) out += ',';
            out += "{\"name\":";
            appendText(out, (*s.next)[i].name);
            out += ",\"target\":";
            appendText(out, (*s.next)[i].target);
            out += '}';
        }
        out += ']';
    }
    out += ",\"seq\":" + std::to_string(s.seq) + "}";
    return out;
}

}  // namespace launcher
