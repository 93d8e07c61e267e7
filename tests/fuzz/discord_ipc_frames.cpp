// What the Discord client sends over its pipe: frames read one after the
// other, and the wait for READY answering pings on the way.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "host/discord_ipc.hpp"

namespace {

class InputStream : public host::discord::IpcStream {
public:
    explicit InputStream(std::string_view input) : input_(input) {}
    Result<std::size_t> readSome(char* data, std::size_t size) override {
        // Short reads, as a pipe gives them.
        std::size_t n = std::min<std::size_t>({size, input_.size(), 4096});
        input_.copy(data, n);
        input_.remove_prefix(n);
        return n;
    }
    Result<std::size_t> writeSome(const char*, std::size_t size) override { return size; }

private:
    std::string_view input_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    {
        InputStream pipe(input);
        for (int frames = 0; frames < 64 && host::discord::rpcRead(pipe).ok(); ++frames) {
        }
    }
    InputStream pipe(input);
    (void)host::discord::rpcWait(pipe, "nonce-1");
    return 0;
}
