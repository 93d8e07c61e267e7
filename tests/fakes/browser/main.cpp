// The fake browser program: started by the studio host in place of the
// browser (CHROME_PATH on Linux, chrome.exe on Windows). It serves DevTools
// for the --user-data-dir it is given, follows the script named by
// KV_FAKE_BROWSER_SCRIPT (a JSON file, see fake_browser.hpp; without one it
// serves the studio target until the host is gone), and appends what it
// receives, one JSON object a line, to the file named by
// KV_FAKE_BROWSER_RECORD. A GET of /fake/exit/<code> on its DevTools port
// ends it with that exit code. Its start record lists the descriptors it was
// given (on Linux), so that tests can see what its parent passed on.
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/platform/system.hpp"
#include "common/studio.hpp"
#include "fake_browser.hpp"

namespace {

std::mutex recordMutex;
std::ofstream recordFile;

void appendRecord(const fake::json& entry) {
    std::lock_guard lock(recordMutex);
    if (!recordFile.is_open()) return;
    recordFile << entry.dump() << '\n';
    recordFile.flush();
}

[[noreturn]] void exitNow(int code) {
    {
        std::lock_guard lock(recordMutex);
        if (recordFile.is_open()) recordFile.flush();
    }
    std::fflush(nullptr);
    std::_Exit(code);
}

// The studio host listens on its port for as long as it runs; once it stops
// answering, a browser it started has no one left to serve.
// Each open descriptor and what it refers to ("socket:[123]", a path, ...),
// read before this program opens anything of its own. Empty where there is
// no /proc.
fake::json openDescriptors() {
    fake::json out = fake::json::array();
    std::error_code ec;
    std::vector<std::pair<int, std::string>> found;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code linkError;
        auto target = std::filesystem::read_symlink(it->path(), linkError);
        found.emplace_back(std::atoi(it->path().filename().string().c_str()), target.string());
    }
    std::sort(found.begin(), found.end());
    for (auto& [fd, target] : found) out.push_back({{"fd", fd}, {"target", target}});
    return out;
}

bool hostAnswers() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), studio::kPort}, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    const auto inherited = openDescriptors();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto path = platform::env("KV_FAKE_BROWSER_RECORD"); !path.empty())
        recordFile.open(path, std::ios::app | std::ios::binary);

    fake::json scriptJson = fake::json::object();
    if (auto path = platform::env("KV_FAKE_BROWSER_SCRIPT"); !path.empty()) {
        auto text = platform::readFile(platform::Path(path));
        if (text.failed()) {
            std::cerr << "fake browser: " << text.error().text << "\n";
            return 70;
        }
        scriptJson = fake::json::parse(*text);
    }
    auto script = fake::Script::fromJson(scriptJson);

    std::string userDataDir;
    for (const auto& a : args)
        if (a.rfind("--user-data-dir=", 0) == 0) userDataDir = a.substr(16);
    const auto profile = platform::Path(userDataDir);
    appendRecord({{"kind", "start"},
                  {"program", argc > 0 ? argv[0] : ""},
                  {"programFiles", platform::env("PROGRAMFILES")},
                  {"args", args},
                  {"descriptors", inherited},
                  {"portFileExisted", !userDataDir.empty() && platform::exists(profile / "DevToolsActivePort")}});
    if (userDataDir.empty()) {
        std::cerr << "fake browser: no --user-data-dir\n";
        return 64;
    }

    fake::FakeBrowser browser(script, std::filesystem::path(userDataDir));
    browser.onRecord = appendRecord;
    browser.onExitRequest = [](int code) {
        appendRecord({{"kind", "exit"}, {"code", code}});
        exitNow(code);
    };
    browser.start();

    if (scriptJson.value("followHost", true)) {
        std::thread([] {
            int failures = 0;
            for (;;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
                failures = hostAnswers() ? 0 : failures + 1;
                if (failures >= 2) exitNow(0);
            }
        }).detach();
    }

    auto steps = script.timeline;
    std::stable_sort(steps.begin(), steps.end(),
                     [](const auto& a, const auto& b) { return a.value("afterMs", 0) < b.value("afterMs", 0); });
    const auto started = std::chrono::steady_clock::now();
    for (const auto& step : steps) {
        std::this_thread::sleep_until(started + std::chrono::milliseconds(step.value("afterMs", 0)));
        if (step.contains("targets")) browser.setTargets(step["targets"]);
        if (step.contains("windowState")) browser.setWindowState(step["windowState"]);
        if (step.contains("exit")) {
            appendRecord({{"kind", "exit"}, {"code", step["exit"]}});
            exitNow(step["exit"].get<int>());
        }
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
