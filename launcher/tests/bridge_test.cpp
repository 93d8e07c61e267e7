/*
 * Tests the snapshot decoder and the query parser directly, and the bridge through its request
 * handler, with no socket involved. Fixture builds a Bridge on a clock that moves only when a test
 * moves it, so that the change from live to stale can be checked to the nanosecond. Its helpers
 * send requests with the right Host, publish as the studio page does, and read the state back as
 * an overlay does. The tests build on the order of their publishes, since the sequence number and
 * the last snapshot carry over within one Fixture.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "common/studio.hpp"
#include "launcher/bridge.hpp"

namespace bhttp = boost::beast::http;
using launcher::Bridge;
using launcher::decodeSnapshot;
using json = nlohmann::json;

namespace {

// 48 hex digits, the length of a key that the launcher makes from 24 random bytes.
const std::string kKey = "00112233445566778899aabbccddeeff0011223344556677";
// Serves as both the bridge's own address and the Host header that send() sets; the two must match
// or the bridge answers 400.
const std::string kAddress = "127.0.0.1:43185";

// The clock lambda holds this, so a Fixture must stay where it was built; a copy's bridge would
// still read the first one's time.
struct Fixture {
    // Declared before the bridge so that it is initialised first and the clock has a value from
    // the start.
    Bridge::Clock::time_point now{std::chrono::hours(1000)};
    Bridge bridge{kAddress, kKey, "<!DOCTYPE html><title>overlay</title>", [this] { return now; }};

    http::Response send(std::string method, std::string target, std::string body = "",
                        std::vector<std::pair<std::string, std::string>> headers = {}) {
        // The request is built in memory and handed straight to the router, so limits and timeouts
        // of the server play no part here.
        http::Request req;
        req.method_string(method);
        req.target(target);
        req.version(11);
        req.set(bhttp::field::host, kAddress);
        // set() replaces a field of the same name, so a test could also override the Host set
        // above.
        for (auto& [k, v] : headers) req.set(k, v);
        req.body() = body;
        return bridge.handle(req);
    }
    // Sends both proofs that a publish needs, the studio's Origin and the key header;
    // RoutesAndGuards leaves out one at a time.
    http::Response publish(const std::string& body) {
        return send("POST", "/publish", body, {{"Origin", studio::kOrigin}, {constants::kOverlayKeyHeader, kKey}});
    }
    // Uses EXPECT, so a wrong status is reported and the parse still runs. The final line feed is
    // checked on the raw text, because the parser would skip it as white space.
    json state() {
        auto res = send("GET", "/state?key=" + kKey);
        EXPECT_EQ(res.result_int(), 200u);
        EXPECT_TRUE(res.body().ends_with("}\n"));
        return json::parse(res.body());
    }
};

}  // namespace

// Covers both sides of the limits: 200 and 201 bytes of text, 33 and 34 joints, 4 and 5 next
// items, bpm 300 and 301.
TEST(Snapshot, DecoderRefusesWrongShapesAndAcceptsTheLimits) {
    const std::string long200(200, 'a');
    std::string utf8Over;  // 67 three-byte characters: 201 bytes
    for (int i = 0; i < 67; ++i) utf8Over += "\xE2\x80\x94";
    struct Case {
        std::string body;
        bool ok;
    };
    // Several rows look alike but fail for different reasons. 7.0 and 1e2 are whole numbers in
    // value but written as floating point, and the twenty-digit bpm does not fit 64 bits. The
    // largest unsigned 64-bit number is still a valid seq. A null is fine as a joint but not as a
    // next item, and an empty object is fine as either.
    const std::vector<Case> cases = {
        {R"({})", true},
        {R"( {"camera":true}  )" "\n", true},
        {R"({"camera":true}{"camera":true})", false},
        {R"({"camera":true} x)", false},
        {R"({"camera":true},)", false},
        {R"([])", false},
        {R"("text")", false},
        {R"({"camera":1})", false},
        {R"({"camera":null})", false},
        {R"({"aspect":"1.5"})", false},
        {R"({"aspect":2})", true},
        {R"({"bpm":72.5})", false},
        {R"({"bpm":7.0})", false},
        {R"({"bpm":1e2})", false},
        {R"({"bpm":300})", true},
        {R"({"bpm":301})", false},
        {R"({"bpm":-1})", false},
        {R"({"bpm":99999999999999999999})", false},
        {R"({"seq":-1})", false},
        {R"({"seq":1.5})", false},
        {R"({"seq":18446744073709551615})", true},
        {R"({"colour":"red"})", false},
        {R"({"Camera":true})", false},
        {R"({"joints":[{"x":0.5,"y":0.5,"v":1,"z":0}]})", false},
        {R"({"joints":[{"x":"0.5"}]})", false},
        {R"({"joints":[null,{"x":1}]})", true},
        {R"({"joints":null,"next":null})", true},
        {R"({"joints":{}})", false},
        {R"({"next":[{"name":"Squat","target":"12 reps","extra":1}]})", false},
        {R"({"next":[null]})", false},
        {R"({"next":[{},{},{},{}]})", true},
        {R"({"next":[{},{},{},{},{}]})", false},
        {R"({"phase":")" + long200 + R"("})", true},
        {R"({"phase":")" + long200 + R"(a"})", false},
        {R"({"reps":")" + utf8Over + R"("})", false},
        {R"({"exercise":")" + long200 + R"(b"})", false},
        {R"({"phase":"\u00e9"})", true},
        {"{\"phase\":\"\xff\"}", false},
        {R"({"camera":true)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeSnapshot(c.body).ok(), c.ok) << c.body;

    std::string joints33 = R"({"joints":[)", joints34;
    for (int i = 0; i < 33; ++i) joints33 += std::string(i ? "," : "") + "null";
    // Made from the still open array, so this line must come before the one that closes joints33.
    joints34 = joints33 + ",null]}";
    joints33 += "]}";
    EXPECT_TRUE(decodeSnapshot(joints33).ok());
    EXPECT_FALSE(decodeSnapshot(joints34).ok());

    std::string padded = R"({"phase":"x"})";
    // Fills up with spaces, which the parser accepts after the value, so only the length can
    // decide the result.
    padded.resize(16384, ' ');
    EXPECT_TRUE(decodeSnapshot(padded).ok()) << "16 KiB exactly";
    padded += ' ';
    EXPECT_FALSE(decodeSnapshot(padded).ok()) << "one byte more";
}

// Compares the whole text and so pins key order and number format as well. The aspect is 0 and not
// 16/9 because the initial snapshot never went through cleaning, and seq is 1 because a state that
// is not live announces the counter, still 0, plus 1.
TEST(Bridge, EmptyStateBeforeAnyPublish) {
    Fixture f;
    auto res = f.send("GET", "/state?key=" + kKey);
    EXPECT_EQ(res.body(),
              "{\"camera\":false,\"mirror\":false,\"aspect\":0,\"joints\":null,\"bpm\":0,\"phase\":\"\",\"exercise\":\"\","
              "\"reps\":\"\",\"next\":null,\"seq\":1}\n");
    EXPECT_EQ(res[bhttp::field::content_type], "application/json");
    EXPECT_EQ(res[bhttp::field::cache_control], "no-store");
}

TEST(Bridge, PublishCleansJointsAndAspect) {
    Fixture f;
    json joints = json::array();
    // Valid values at every index, so what becomes null at 1 to 10 is dropped for its index alone.
    for (int i = 0; i < 33; ++i) joints.push_back({{"x", 0.5}, {"y", 0.25}, {"v", 0.9}});
    // Every value lies exactly on a bound and has to survive. The next four each break one bound:
    // x too low, v too high, y too high, v too low.
    joints[11] = {{"x", 3}, {"y", -2}, {"v", 1}};
    joints[12] = {{"x", -2.5}, {"y", 0.5}, {"v", 0.5}};
    joints[13] = {{"x", 0.5}, {"y", 0.5}, {"v", 1.2}};
    joints[14] = {{"x", 0.5}, {"y", 3.01}, {"v", 0.5}};
    joints[15] = {{"x", 0.5}, {"y", 0.5}, {"v", -0.01}};
    joints[16] = nullptr;
    // Leaves out "next", which must come back as null, and sends a seq of 99 that must not come
    // back.
    json body = {{"camera", true}, {"mirror", true}, {"aspect", 0.4},   {"joints", joints}, {"bpm", 0},
                 {"phase", "Main"}, {"exercise", "Squat"}, {"reps", "3 / 12"}, {"seq", 99}};
    ASSERT_EQ(f.publish(body.dump()).result_int(), 204u);
    auto s = f.state();
    ASSERT_EQ(s["joints"].size(), 33u) << "the array keeps its length";
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(s["joints"][i].is_null()) << i;
    EXPECT_EQ(s["joints"][0], json({{"x", 0.5}, {"y", 0.25}, {"v", 0.9}}));
    EXPECT_EQ(s["joints"][11], json({{"x", 3}, {"y", -2}, {"v", 1}})) << "bounds included";
    for (int i : {12, 13, 14, 15, 16}) EXPECT_TRUE(s["joints"][i].is_null()) << i;
    EXPECT_EQ(s["joints"][17]["x"], 0.5);
    EXPECT_EQ(s["seq"], 1) << "the publisher's seq is replaced";
    EXPECT_EQ(s["aspect"], 0.4);
    EXPECT_TRUE(s["next"].is_null());

    // Values on both sides of the allowed range, among them 0.39 and 4.01 just beyond its ends.
    for (double aspect : {0.0, 5.0, 0.39, 4.01, -1.0}) {
        ASSERT_EQ(f.publish(json{{"camera", true}, {"aspect", aspect}}.dump()).result_int(), 204u);
        auto body = f.send("GET", "/state?key=" + kKey).body();
        // Searches the raw text, since a parsed number would not show how many digits were sent;
        // the comma makes sure that the number ends there.
        EXPECT_NE(body.find("\"aspect\":1.7777777777777777,"), std::string::npos) << aspect << body;
    }
    // The upper bound itself, sent as an integer and without a camera: the aspect rule does not
    // depend on either.
    ASSERT_EQ(f.publish(json{{"aspect", 4}}.dump()).result_int(), 204u);
    EXPECT_EQ(f.state()["aspect"], 4);

    // The same joints as before, so only the camera flag can remove them. The empty "next" must
    // stay an array and not turn into null.
    ASSERT_EQ(f.publish(json{{"camera", false}, {"joints", joints}, {"next", json::array()}}.dump()).result_int(),
              204u);
    s = f.state();
    EXPECT_TRUE(s["joints"].is_null()) << "no joints without the camera";
    EXPECT_EQ(s["next"], json::array());
}

// Follows one counter through live, stale and live again: 1, 2, then 3 announced by the stale
// state, then 3 taken by the next publish.
TEST(Bridge, SeqCountsPublishesAndStaleStateAnnouncesTheNext) {
    Fixture f;
    ASSERT_EQ(f.publish(R"({"camera":true,"bpm":120})").result_int(), 204u);
    EXPECT_EQ(f.state()["seq"], 1);
    ASSERT_EQ(f.publish(R"({"camera":true,"bpm":121,"exercise":"Lunge"})").result_int(), 204u);
    auto live = f.state();
    EXPECT_EQ(live["seq"], 2);
    EXPECT_EQ(live["bpm"], 121);

    f.now += std::chrono::seconds(2);
    EXPECT_EQ(f.state()["seq"], 2) << "exactly 2 s is still live";
    // One nanosecond past the limit gives an empty snapshot with seq 2 + 1 = 3; the counter itself
    // stays at 2.
    f.now += std::chrono::nanoseconds(1);
    auto stale = f.state();
    EXPECT_EQ(stale["seq"], 3);
    EXPECT_EQ(stale["bpm"], 0);
    EXPECT_EQ(stale["exercise"], "");
    EXPECT_FALSE(stale["camera"]);

    // The stale body sent just before also had seq 3, so a reply cache that compared only the
    // number would send the empty state again here.
    ASSERT_EQ(f.publish(R"({"camera":true})").result_int(), 204u);
    auto next = f.state();
    EXPECT_EQ(next["seq"], 3) << "the next publish gets the announced number";
    EXPECT_TRUE(next["camera"]) << "and its own content, not the stale reply of the same number";

    // Valid JSON with a bpm out of range. Had the refused body raised the counter, the state would
    // now show 4.
    EXPECT_EQ(f.publish(R"({"bpm":301})").result_int(), 400u);
    EXPECT_EQ(f.state()["seq"], 3) << "a refused publish changes nothing";
}

// Each row varies one part of a request and expects the first check that fails to give the answer.
// On /config a missing origin gives 403 and a wrong method with the right origin 405, while on
// /publish a wrong method gives the same 403 as a wrong key.
TEST(Bridge, RoutesAndGuards) {
    Fixture f;
    const std::pair<std::string, std::string> origin{"Origin", studio::kOrigin};
    // Uses the studio's own port under the name localhost, to show that a matching port is not
    // enough.
    const std::pair<std::string, std::string> badOrigin{"Origin", "http://localhost:" + std::to_string(studio::kPort)};
    const std::pair<std::string, std::string> key{constants::kOverlayKeyHeader, kKey};
    struct Case {
        std::string method, target;
        std::vector<std::pair<std::string, std::string>> headers;
        unsigned status;
        std::string body;
    };
    // The key must match in full, so one digit less or one more is refused. With two keys in the
    // query the first counts, even when the second is right. The path is compared after decoding,
    // so /%73tate reaches /state, but a trailing slash makes it another path.
    const std::vector<Case> cases = {
        {"GET", "/config", {}, 403, "Forbidden origin\n"},
        {"GET", "/config", {badOrigin}, 403, "Forbidden origin\n"},
        {"POST", "/config", {origin}, 405, "Method\n"},
        {"OPTIONS", "/publish", {origin}, 204, ""},
        {"OPTIONS", "/publish", {badOrigin}, 403, "Forbidden origin\n"},
        {"GET", "/publish", {origin, key}, 403, "Forbidden\n"},
        {"POST", "/publish", {origin}, 403, "Forbidden\n"},
        {"POST", "/publish", {origin, {constants::kOverlayKeyHeader, kKey.substr(1)}}, 403, "Forbidden\n"},
        {"POST", "/publish", {key}, 403, "Forbidden origin\n"},
        {"GET", "/state", {}, 403, "Copy the OBS link from Kinovent.\n"},
        {"GET", "/state?key=" + kKey + "0", {}, 403, "Copy the OBS link from Kinovent.\n"},
        {"POST", "/state?key=" + kKey, {}, 403, "Copy the OBS link from Kinovent.\n"},
        {"GET", "/overlay?key=wrong&key=" + kKey, {}, 403, "Copy the OBS link from Kinovent.\n"},
        {"GET", "/overlay/?key=" + kKey, {}, 404, "404 page not found\n"},
        {"GET", "/", {}, 404, "404 page not found\n"},
        {"GET", "/overlay?key=" + kKey + "&transparent=1", {}, 200, "<!DOCTYPE html><title>overlay</title>"},
        {"GET", "/%73tate?key=" + kKey, {}, 200, ""},
    };
    for (const auto& c : cases) {
        auto res = f.send(c.method, c.target, "", c.headers);
        const std::string what = c.method + " " + c.target;
        EXPECT_EQ(res.result_int(), c.status) << what;
        // An empty body in a row means that it is not compared, as for /%73tate, which does return
        // a state.
        if (!c.body.empty()) {
            EXPECT_EQ(res.body(), c.body) << what;
        }
        EXPECT_EQ(res["X-Content-Type-Options"], "nosniff") << what;
        EXPECT_EQ(res["Referrer-Policy"], "no-referrer") << what;
        EXPECT_EQ(res[bhttp::field::cache_control], "no-store") << what;
        // The allow-origin header depends on the origin check alone: a request that passes it and
        // then fails on method or key still carries the header, so the studio page can read the
        // refusal.
        const bool cors = (c.target == "/config" || c.target == "/publish") && c.body != "Forbidden origin\n";
        // A field that is absent reads as empty text, so the comparison with "" also proves that
        // the header was not sent.
        EXPECT_EQ(res[bhttp::field::access_control_allow_origin], cors ? studio::kOrigin : "") << what;
        if (c.status >= 400) {
            EXPECT_EQ(res[bhttp::field::content_type], "text/plain; charset=utf-8") << what;
        }
    }
    auto preflight = f.send("OPTIONS", "/publish", "", {origin});
    EXPECT_EQ(preflight[bhttp::field::vary], "Origin");
    EXPECT_EQ(preflight[bhttp::field::access_control_allow_methods], "GET, POST, OPTIONS");
    EXPECT_EQ(preflight[bhttp::field::access_control_allow_headers],
              std::string("Content-Type, ") + constants::kOverlayKeyHeader);
    EXPECT_EQ(preflight["Access-Control-Allow-Private-Network"], "true");
    EXPECT_TRUE(preflight.body().empty());

    auto config = f.send("GET", "/config", "", {origin});
    // The url repeats the key in its query, ready to be used as a browser source.
    EXPECT_EQ(config.body(), "{\"key\":\"" + kKey + "\",\"url\":\"http://127.0.0.1:43185/overlay?key=" + kKey + "\"}\n");
    auto overlay = f.send("GET", "/overlay?key=" + kKey);
    EXPECT_EQ(overlay[bhttp::field::content_type], "text/html; charset=utf-8");
    EXPECT_EQ(overlay["Content-Security-Policy"], launcher::kOverlayPolicy);

    // Built by hand because send() sets the right Host. The key is valid, so only the host can be
    // the reason for the refusal, even though localhost names the same machine.
    http::Request wrongHost{bhttp::verb::get, "/state?key=" + kKey, 11};
    wrongHost.set(bhttp::field::host, "localhost:43185");
    auto refused = f.bridge.handle(wrongHost);
    EXPECT_EQ(refused.result_int(), 400u);
    EXPECT_EQ(refused.body(), "Invalid host\n");
    EXPECT_EQ(refused[bhttp::field::cache_control], "") << "refused before the common headers";
    http::Request noHost{bhttp::verb::get, "/state?key=" + kKey, 11};
    EXPECT_EQ(f.bridge.handle(noHost).result_int(), 400u);
}

// In the first line %2B becomes a plus sign and the bare plus a space, and the second key is
// ignored. Names are decoded too, so k%65y matches key, but they must match whole: keys does not.
// A name without an equals sign counts as present with an empty value, unlike a missing one, which
// gives no value at all.
TEST(Bridge, QueryValuesAreUrlDecodedAndTheFirstCounts) {
    EXPECT_EQ(launcher::queryValue("key=a%2Bb+c&key=z", "key"), "a+b c");
    EXPECT_EQ(launcher::queryValue("x=1&key=%zz&key=ok", "key"), "ok") << "an undecodable pair is skipped";
    EXPECT_EQ(launcher::queryValue("k%65y=v", "key"), "v");
    EXPECT_FALSE(launcher::queryValue("keys=v", "key").has_value());
    EXPECT_EQ(launcher::queryValue("key", "key"), "");
}
