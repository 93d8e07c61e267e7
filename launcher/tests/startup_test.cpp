/*
 * Checks how the launcher gets from a data folder to a running studio host. The parts come first:
 * the order of the bridge ports, the binding of the first free one, and the link key. The Run
 * tests then call launcher::run with a shell script as the host and judge it by its alerts, its
 * return value and the files it leaves. Together they show the order of a start: ports, key,
 * extraction, port file, host. Real loopback ports are bound, so the studio port and 43183 to
 * 43199 have to be free.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <cstdlib>

#include "common/http/server.hpp"
#include "common/platform/files.hpp"
#include "common/studio.hpp"
#include "common/studio_port.hpp"
#include "fixtures.hpp"
#include "launcher/startup.hpp"

namespace fs = std::filesystem;
using launcher::bridgeCandidates;
using launcher::keyFor;
using launcher::openBridge;

namespace {

std::vector<unsigned short> range(unsigned short from, unsigned short to) {
    std::vector<unsigned short> out;
    // Both ends are included. The counter is wider than a port, so the loop also ends when to is
    // 65535, where an unsigned short would wrap to 0.
    for (unsigned p = from; p <= to; ++p) out.push_back(static_cast<unsigned short>(p));
    return out;
}

// Holds loopback ports for the length of a test.
struct TakenPorts {
    // Declared before the acceptors because members are destroyed in reverse order, and an
    // acceptor must not outlive its context.
    boost::asio::io_context io;
    std::vector<boost::asio::ip::tcp::acceptor> held;
    explicit TakenPorts(const std::vector<unsigned short>& ports) {
        for (auto port : ports) {
            auto a = http::bindLoopback(io, port);
            // A port that cannot be bound is passed over, so a test that needs them all has to
            // check held.size().
            if (a.ok()) held.push_back(std::move(*a));
        }
    }
};

}  // namespace

// Points LOCALAPPDATA at a folder for one test.
struct AppData {
    fixtures::TempFolder base;
    // On POSIX putenv keeps the pointer and does not copy the text, so this string has to stay
    // alive and unchanged while it is in the environment.
    std::string setting;
    AppData() : setting("LOCALAPPDATA=" + base.path.utf8()) { putenv(setting.data()); }
    ~AppData() {
        // Static, because the environment still points at it after this object is gone.
        static std::string cleared = "LOCALAPPDATA=";
        putenv(cleared.data());
    }
    platform::Path dataFolder() const { return base.path / studio::kDataFolderName; }
};

TEST(OpenBridge, PrefersTheRememberedPortOnlyWhenTheFileHoldsExactlyIt) {
    fixtures::TempFolder dir;
    auto candidates = [&](const char* content) {
        if (content) {
            EXPECT_TRUE(platform::writePrivateFile(dir.path / "obs-port.txt", content).ok());
        }
        return bridgeCandidates(dir.path);
    };
    // The remembered port moves to the front and leaves its old place, so each port still appears
    // once: 1 + 7 + 9 = 17.
    std::vector<unsigned short> preferred{43190};
    for (auto p : range(43183, 43189)) preferred.push_back(p);
    for (auto p : range(43191, 43199)) preferred.push_back(p);

    EXPECT_EQ(candidates(nullptr), range(43183, 43199)) << "no file";
    EXPECT_EQ(candidates("43190"), preferred);
    for (const char* other : {"43190\n", " 43190", "43200", "43182", "+43190", "043190x", "", "99999999999"})
        EXPECT_EQ(candidates(other), range(43183, 43199)) << '"' << other << '"';
    EXPECT_EQ(candidates("43199").front(), 43199);
}

TEST(OpenBridge, SkipsTakenPortsAndNamesTheRangeWhenAllAreTaken) {
    fixtures::TempFolder dir;
    ASSERT_TRUE(platform::writePrivateFile(dir.path / "obs-port.txt", "43190").ok());
    {
        // The remembered 43190 is tried first, then the range from its start. As 43183 is taken
        // too, 43184 is the first free port.
        TakenPorts taken({43190, 43183});
        auto open = openBridge(dir.path);
        ASSERT_TRUE(open.ok()) << open.error().text;
        EXPECT_EQ(open->port, 43184);
        EXPECT_EQ(open->server->port(), 43184);
    }
    // The block above has closed its ports and its bridge by now, so all seventeen can be bound.
    TakenPorts all(range(43183, 43199));
    ASSERT_EQ(all.held.size(), 17u);
    auto none = openBridge(dir.path);
    ASSERT_FALSE(none.ok());
    // The two escapes end an en dash in UTF-8. The literal is split there because a hex escape
    // would take in the digits of 43199 as well.
    EXPECT_EQ(none.error().text,
              "no available local OBS port in 43183\xE2\x80\x93"
              "43199");
}

TEST(KeyFor, KeepsAValidKeyAndReplacesAnythingElse) {
    fixtures::TempFolder dir;
    const auto file = dir.path / "obs-link.key";
    const std::string upper = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
    ASSERT_TRUE(platform::writePrivateFile(file, upper).ok());
    EXPECT_EQ(*keyFor(dir.path), upper) << "either letter case is kept as it is";
    EXPECT_EQ(*platform::readFile(file), upper);

    // In turn 49 characters, 47, the right 48 with one that is no hex digit, and none.
    for (std::string bad : {upper + "\n", upper.substr(1), std::string(47, 'a') + "g", std::string()}) {
        ASSERT_TRUE(platform::writePrivateFile(file, bad).ok());
        auto key = keyFor(dir.path);
        ASSERT_TRUE(key.ok());
        EXPECT_EQ(key->size(), 48u);
        EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos) << *key;
        EXPECT_EQ(*platform::readFile(file), *key) << "the new key is written";
    }
    fs::remove(fixtures::fsPath(file));
    auto made = keyFor(dir.path);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(*keyFor(dir.path), *made) << "the written key is used next time";
    if (platform::executableSuffix().empty()) {
        EXPECT_EQ(fs::status(fixtures::fsPath(file)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_FALSE(keyFor(dir.path / "missing-folder").ok()) << "a failed write is an error";
}

// The whole run with a fixture studio host: a shell script carrying a slot
// in a comment.
class Run : public ::testing::Test {
protected:
    // Whether the fixture studio host can run here (it is a shell script).
    static bool scriptsRun() { return platform::executableSuffix().empty(); }
    // The # hides the slot from the shell, but the image's TAIL follows on a line of its own. A
    // script that is really run has to exit before the shell gets there and takes it for a
    // command.
    std::vector<std::string> run(const std::string& script) {
        auto src = fixtures::source("#!/bin/sh\n" + script + "\n#");
        std::vector<std::string> alerts;
        endedWell = launcher::run(src.view(), [&](const std::string& text) { alerts.push_back(text); });
        return alerts;
    }
    bool endedWell = false;
    AppData appData;
};

TEST_F(Run, StartsTheHostInTheDataFolderAfterWritingThePortFile) {
    if (!scriptsRun()) GTEST_SKIP() << "the fixture studio host is a shell script";
    ASSERT_TRUE(platform::makePrivateDirs(appData.dataFolder()).ok());
    ASSERT_TRUE(platform::writePrivateFile(appData.dataFolder() / "obs-port.txt", "43191").ok());
    TakenPorts taken({43191});
    // The script uses relative names, so its files show the working folder, and its copy of
    // obs-port.txt shows that the port was written before the host started.
    auto alerts = run("cat obs-port.txt > seen-port; echo \"$#\" > seen-args; exit 0");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(*platform::readFile(appData.dataFolder() / "seen-port"), "43183");
    EXPECT_EQ(*platform::readFile(appData.dataFolder() / "seen-args"), "0\n");
    EXPECT_EQ(*platform::readFile(appData.dataFolder() / "obs-port.txt"), "43183") << "rewritten for this run";
    EXPECT_EQ(platform::readFile(appData.dataFolder() / "obs-link.key")->size(), 48u);
}

TEST_F(Run, ReportsAHostThatEndsWithAnError) {
    if (!scriptsRun()) GTEST_SKIP() << "the fixture studio host is a shell script";
    EXPECT_EQ(run("exit 1"),
              std::vector<std::string>{"Kinovent could not start or closed unexpectedly: exit status 1"});
    EXPECT_FALSE(endedWell);
    EXPECT_EQ(run("exit " + std::to_string(studio::kExitAfterShownFailure)), std::vector<std::string>{})
        << "a host that showed its own failure gets no second message";
    EXPECT_FALSE(endedWell);
    EXPECT_TRUE(run("exit 0").empty());
    EXPECT_TRUE(endedWell);
    // The port file now holds 43183. Getting that port again shows that run released it; otherwise
    // the next free one would be chosen.
    auto port = launcher::openBridge(appData.dataFolder());
    ASSERT_TRUE(port.ok()) << "the bridge is closed after the run";
    EXPECT_EQ(port->port, 43183);
}

TEST_F(Run, AnOccupiedStudioPortStopsBeforeAnythingIsWritten) {
    // The variable may share the namespace's name: before :: only namespaces, types and the like
    // are looked up, so studio:: still works below.
    TakenPorts studio({studio::kPort});
    auto alerts = run("exit 0");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], studio::portMessage(studio::PortUse::otherProgram, launcher::kStudioPortBusy))
        << "a listener that does not answer as the studio is another program";
    EXPECT_FALSE(endedWell);
    // names() throws for a missing folder and AppData creates only the parent, so run has made the
    // data folder by this point.
    EXPECT_TRUE(fixtures::names(appData.dataFolder()).empty());
}

TEST_F(Run, NoBridgePortStopsBeforeTheKeyIsMade) {
    TakenPorts all(range(43183, 43199));
    EXPECT_EQ(run("exit 0"),
              std::vector<std::string>{"Cannot start OBS: no available local OBS port in 43183\xE2\x80\x93"
                                       "43199"});
    EXPECT_TRUE(fixtures::names(appData.dataFolder()).empty());
}

TEST_F(Run, ExtractionErrorsAreReportedAndNothingStarts) {
    auto src = fixtures::source("#!/bin/sh\ntouch started\n#");
    src.files["boots/43183.html"] += ' ';
    std::vector<std::string> alerts;
    launcher::run(src.view(), [&](const std::string& text) { alerts.push_back(text); });
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "Cannot prepare the internal Kinovent application: embedded app layout mismatch"});
    // The key is made before extraction and the port file after it, so the key is all that
    // remains.
    EXPECT_EQ(fixtures::names(appData.dataFolder()), std::vector<std::string>{"obs-link.key"});
}
