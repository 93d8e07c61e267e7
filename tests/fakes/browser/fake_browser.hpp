#pragma once
// A stand-in for the browser's DevTools side, written from what the studio
// host relies on: it writes DevToolsActivePort into a user data folder,
// serves /json/list and a browser-level DevTools WebSocket on a loopback
// port, keeps one window with a state, and can be scripted to misbehave.
// Everything it receives is recorded for the tests.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace fake {

using json = nlohmann::json;

// What the fake does; every member may be left out of the JSON form.
struct Script {
    // DevToolsActivePort: written unless false; `portFileText` replaces the
    // whole content (a "{port}" in it becomes the real port).
    bool portFile = true;
    std::string portFileText;
    int portFileDelayMs = 0;
    std::string browserPath = "/devtools/browser/fake-browser";

    // /json/list: the targets (default: one page at the studio address), or
    // a raw body and status.
    json targets;
    int listStatus = 200;
    std::string listBody;
    int listDelayMs = 0;
    bool listChunkFlood = false;  // a chunked reply whose chunk header never ends

    // The window holding the studio target.
    std::int64_t windowId = 7;
    std::string windowState = "normal";
    int applyDelayMs = 0;                 // a new state shows this long after the reply
    bool refuseStateChange = false;       // setWindowBounds answers but nothing changes
    json commandErrors = json::object();  // method -> error message

    // The WebSocket side.
    std::string handshake = "ok";  // ok, garbage, wrongAccept, status400, close
    bool eventBeforeReply = false;
    bool pingInReply = false;     // a ping between the pieces of each reply
    int fragmentReply = 1;        // each reply in this many frames
    bool oversizedFrame = false;  // a frame over the limit instead of a reply
    bool badLength = false;       // a cut-off 8-byte length instead of a reply
    std::string closeOn;          // method answered by a close frame
    std::string dropOn;           // method answered by dropping the connection
    bool silent = false;          // commands are never answered
    bool garbageReplies = false;  // commands are answered with non-JSON text
    // In place of a reply, until the host lets go: a text frame without FIN
    // followed by 4 MiB continuation frames, or small event messages.
    bool continuationFlood = false;
    bool eventFlood = false;

    // Program only: steps in time from the start, each {"afterMs", and
    // "targets" (new list) or "exit" (exit code)}.
    json timeline = json::array();

    static Script fromJson(const json& j);
};

class FakeBrowser {
public:
    FakeBrowser(Script script, std::filesystem::path userDataDir);
    ~FakeBrowser();

    // Listens on 127.0.0.1 (free port) and writes the port file.
    void start();
    void stop();
    unsigned short port() const { return port_; }

    void setTargets(json targets);
    std::string windowState();
    void setWindowState(std::string state);

    // Everything received, in order: {"kind": "handshake" | "frame" |
    // "command" | "pong" | "list", ...}.
    std::vector<json> records();
    std::vector<json> commands();
    // Called with each record as it is made (the program appends them to a
    // file).
    std::function<void(const json&)> onRecord;
    // Called for a GET of /fake/exit/<code>: lets a test end the program.
    std::function<void(int)> onExitRequest;

private:
    void acceptLoop();
    void serve(std::shared_ptr<boost::asio::ip::tcp::socket> socket);
    void serveWebSocket(boost::asio::ip::tcp::socket& socket, const std::string& head, std::string& buffered);
    json answer(const json& command, bool& changeState, std::string& newState);
    void record(json entry);
    void writePortFile();

    Script script_;
    std::filesystem::path userDataDir_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::thread portFileThread_;

    std::mutex mutex_;  // guards everything below
    json targets_;
    std::string state_;
    std::vector<json> records_;
    std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> sockets_;
    std::vector<std::thread> threads_;
};

}  // namespace fake
