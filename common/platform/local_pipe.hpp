#pragma once
// Local inter-process pipes addressed by a short name such as
// "discord-ipc-0". On Windows the name is the named pipe \\.\pipe\<name>; on
// Linux it is a Unix stream socket <name> in XDG_RUNTIME_DIR, else TMPDIR,
// else /tmp.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "../result.hpp"

namespace platform {

// One connected end of a local pipe. Blocking reads and writes; a read and a
// write may run on two threads at once.
class LocalPipe {
public:
    struct Handle;
    LocalPipe();
    explicit LocalPipe(std::unique_ptr<Handle> handle);
    ~LocalPipe();
    LocalPipe(LocalPipe&&) noexcept;
    LocalPipe& operator=(LocalPipe&&) noexcept;

    bool isOpen() const;
    // Reads at most `size` bytes, blocking until at least one is there.
    // 0 means the peer has closed its end. Error: the system's text.
    Result<std::size_t> read(void* data, std::size_t size);
    // Writes some of the bytes (at least one unless `size` is 0) and says how
    // many went out. Error: the system's text.
    Result<std::size_t> write(const void* data, std::size_t size);
    // Whether a read would not block (data, end of stream or an error) within
    // `timeout`.
    Result<bool> waitReadable(std::chrono::milliseconds timeout);
    void close();

private:
    std::unique_ptr<Handle> handle_;
};

// Connects to the pipe of this name. Error: the system's text.
Result<LocalPipe> connectLocalPipe(const std::string& name);

// The serving end, for programs that play a pipe's owner (test doubles). It
// keeps one instance listening at all times, so that clients can connect
// while an earlier connection is still being served.
class LocalPipeListener {
public:
    struct Handle;
    LocalPipeListener();
    explicit LocalPipeListener(std::unique_ptr<Handle> handle);
    ~LocalPipeListener();
    LocalPipeListener(LocalPipeListener&&) noexcept;
    LocalPipeListener& operator=(LocalPipeListener&&) noexcept;

    // The next client within `timeout`; a closed pipe (not open) when none
    // came. Error: the system's text.
    Result<LocalPipe> accept(std::chrono::milliseconds timeout);
    void close();

private:
    std::unique_ptr<Handle> handle_;
};

// Starts serving the pipe of this name; on Linux a stale socket file of that
// name is replaced.
Result<LocalPipeListener> listenLocalPipe(const std::string& name);

// Where the pipe of this name lives (the pipe path on Windows, the socket
// path on Linux), for messages.
std::string localPipeAddress(const std::string& name);

// Gives every pipe name used afterwards by this process the prefix, so that
// tests run their own peers without meeting a real program's pipes.
void setLocalPipePrefix(const std::string& prefix);

// This process's id, as a pipe peer sees it.
unsigned long currentProcessId();

}  // namespace platform
