// fake-discord NAME: serves the local pipe NAME (e.g. discord-ipc-0) as a
// stand-in for the Discord desktop client. Writes one JSON line per event to
// standard output ({"event":"listening"}, "connected", "frame",
// "disconnected"); reads one JSON line per command from standard input:
// {"queue":[actions]} scripts the answer to the next handshake or frame,
// {"act":[actions]} runs actions now. It ends when standard input closes.
#include <iostream>
#include <mutex>
#include <string>

#include "fake_discord.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fake-discord NAME\n";
        return 2;
    }
    std::mutex outputMutex;
    auto print = [&](const nlohmann::json& event) {
        std::lock_guard lock(outputMutex);
        std::cout << event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    };
    auto fake = fake::FakeDiscord::start(argv[1], print);
    if (fake.failed()) {
        std::cerr << "fake-discord: " << fake.error().text << "\n";
        return 1;
    }
    print({{"event", "listening"}, {"address", platform::localPipeAddress(argv[1])}});
    std::string line;
    while (std::getline(std::cin, line)) {
        auto command = nlohmann::json::parse(line, nullptr, false);
        if (!command.is_object()) {
            print({{"event", "error"}, {"text", "not a JSON object: " + line}});
            continue;
        }
        for (const char* verb : {"queue", "act"}) {
            if (!command.contains(verb)) continue;
            auto reply = fake::replyFromJson(command[verb]);
            if (reply.failed()) {
                print({{"event", "error"}, {"text", reply.error().text}});
            } else if (std::string(verb) == "queue") {
                (*fake)->queue(*reply);
            } else {
                (*fake)->act(*reply);
            }
        }
        print({{"event", "done"}});
    }
    return 0;
}
