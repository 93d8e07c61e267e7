#include <windows.h>

#include <algorithm>

#include "local_pipe.hpp"
#include "windows_text.hpp"

namespace platform {

std::string prefixedPipeName(const std::string& name);

// A connected pipe. Client ends are opened for plain blocking I/O; ends made
// by a listener are overlapped, so each operation waits on its own event and
// a read and a write can be pending at the same time.
struct LocalPipe::Handle {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    bool overlapped = false;
    HANDLE readEvent = nullptr;
    HANDLE writeEvent = nullptr;

    ~Handle() {
        if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
        if (readEvent) CloseHandle(readEvent);
        if (writeEvent) CloseHandle(writeEvent);
    }
};

// One pipe instance always waits for the next client (an overlapped
// ConnectNamedPipe), so that a client never finds the name missing.
struct LocalPipeListener::Handle {
    std::wstring path;
    HANDLE pending = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    bool connected = false;  // the pending instance already has its client

    ~Handle() {
        if (pending != INVALID_HANDLE_VALUE) {
            CancelIoEx(pending, &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(pending, &overlapped, &ignored, TRUE);
            CloseHandle(pending);
        }
        if (event) CloseHandle(event);
    }
};

// Ownership moves; the handle's type is complete only here.
LocalPipe::LocalPipe() = default;
LocalPipe::LocalPipe(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LocalPipe::~LocalPipe() { close(); }
LocalPipe::LocalPipe(LocalPipe&&) noexcept = default;
LocalPipe& LocalPipe::operator=(LocalPipe&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::move(other.handle_);
    }
    return *this;
}
bool LocalPipe::isOpen() const { return handle_ != nullptr; }

LocalPipeListener::LocalPipeListener() = default;
LocalPipeListener::LocalPipeListener(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LocalPipeListener::~LocalPipeListener() { close(); }
LocalPipeListener::LocalPipeListener(LocalPipeListener&&) noexcept = default;
LocalPipeListener& LocalPipeListener::operator=(LocalPipeListener&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::move(other.handle_);
    }
    return *this;
}

namespace {

std::wstring pipePath(const std::string& name) { return L"\\\\.\\pipe\\" + widen(prefixedPipeName(name)); }

Error lastError(const std::string& what) { return Error{what + ": " + systemErrorText(GetLastError())}; }

// The end of a pipe reads as end of stream, not as an error.
bool isEndOfPipe(DWORD code) { return code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED || code == ERROR_NO_DATA; }

constexpr DWORD kMaxChunk = 1u << 30;

// Runs one ReadFile or WriteFile to completion on a handle of either kind.
template <class Operation>
Result<std::size_t> transfer(LocalPipe::Handle& handle, HANDLE event, bool reading, Operation operation) {
    DWORD done = 0;
    if (!handle.overlapped) {
        if (operation(&done, nullptr)) return std::size_t(done);
    } else {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ResetEvent(event);
        if (operation(nullptr, &overlapped) || GetLastError() == ERROR_IO_PENDING) {
            if (GetOverlappedResult(handle.pipe, &overlapped, &done, TRUE)) return std::size_t(done);
        }
    }
    DWORD code = GetLastError();
    // A message longer than the buffer: the part that fits has arrived.
    if (code == ERROR_MORE_DATA) return std::size_t(done);
    // For a read, the peer's end of the pipe is the end of the stream; a
    // write there is an error with the system's text.
    if (reading && isEndOfPipe(code)) return std::size_t(0);
    return Error{std::string(reading ? "read" : "write") + ": " + systemErrorText(code)};
}

Status startInstance(LocalPipeListener::Handle& listener, bool first) {
    DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
    listener.pending = CreateNamedPipeW(listener.path.c_str(), openMode,
                                        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                        PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
    if (listener.pending == INVALID_HANDLE_VALUE) return lastError("listen " + narrow(listener.path));
    listener.overlapped = OVERLAPPED{};
    listener.overlapped.hEvent = listener.event;
    ResetEvent(listener.event);
    listener.connected = false;
    if (ConnectNamedPipe(listener.pending, &listener.overlapped)) {
        listener.connected = true;
        return {};
    }
    switch (GetLastError()) {
        case ERROR_IO_PENDING:
            return {};
        case ERROR_PIPE_CONNECTED:
        case ERROR_NO_DATA:  // came and went already: the reads will say so
            listener.connected = true;
            return {};
        default: {
            Error error = lastError("listen " + narrow(listener.path));
            CloseHandle(listener.pending);
            listener.pending = INVALID_HANDLE_VALUE;
            return error;
        }
    }
}

}  // namespace

std::string localPipeAddress(const std::string& name) { return narrow(pipePath(name)); }

unsigned long currentProcessId() { return static_cast<unsigned long>(GetCurrentProcessId()); }

Result<LocalPipe> connectLocalPipe(const std::string& name) {
    const std::wstring path = pipePath(name);
    HANDLE pipe = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return lastError("open " + narrow(path));
    auto handle = std::make_unique<LocalPipe::Handle>();
    handle->pipe = pipe;
    return LocalPipe(std::move(handle));
}

Result<std::size_t> LocalPipe::read(void* data, std::size_t size) {
    if (!handle_) return Error{"read: pipe closed"};
    DWORD chunk = DWORD(std::min<std::size_t>(size, kMaxChunk));
    HANDLE pipe = handle_->pipe;
    return transfer(*handle_, handle_->readEvent, true, [&](DWORD* done, OVERLAPPED* overlapped) {
        return ReadFile(pipe, data, chunk, done, overlapped) != FALSE;
    });
}

Result<std::size_t> LocalPipe::write(const void* data, std::size_t size) {
    if (!handle_) return Error{"write: pipe closed"};
    DWORD chunk = DWORD(std::min<std::size_t>(size, kMaxChunk));
    HANDLE pipe = handle_->pipe;
    return transfer(*handle_, handle_->writeEvent, false, [&](DWORD* done, OVERLAPPED* overlapped) {
        return WriteFile(pipe, data, chunk, done, overlapped) != FALSE;
    });
}

Result<bool> LocalPipe::waitReadable(std::chrono::milliseconds timeout) {
    if (!handle_) return true;
    // Pipes have no readiness wait of their own: look, then look again.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(handle_->pipe, nullptr, 0, nullptr, &available, nullptr)) return true;
        if (available > 0) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(2);
    }
}

void LocalPipe::close() { handle_.reset(); }

Result<LocalPipeListener> listenLocalPipe(const std::string& name) {
    auto handle = std::make_unique<LocalPipeListener::Handle>();
    handle->path = pipePath(name);
    handle->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!handle->event) return lastError("CreateEvent");
    RETURN_IF_FAILED(startInstance(*handle, true));
    return LocalPipeListener(std::move(handle));
}

Result<LocalPipe> LocalPipeListener::accept(std::chrono::milliseconds timeout) {
    if (!handle_) return Error{"accept: listener closed"};
    auto& listener = *handle_;
    if (listener.pending == INVALID_HANDLE_VALUE) {
        RETURN_IF_FAILED(startInstance(listener, false));
    }
    if (!listener.connected) {
        DWORD waited = WaitForSingleObject(listener.event, DWORD(timeout.count()));
        if (waited == WAIT_TIMEOUT) return LocalPipe();
        if (waited != WAIT_OBJECT_0) return lastError("accept");
        DWORD ignored = 0;
        if (!GetOverlappedResult(listener.pending, &listener.overlapped, &ignored, FALSE) &&
            GetLastError() != ERROR_PIPE_CONNECTED && GetLastError() != ERROR_NO_DATA) {
            Error error = lastError("accept");
            CloseHandle(listener.pending);
            listener.pending = INVALID_HANDLE_VALUE;
            return error;
        }
    }
    auto pipe = std::make_unique<LocalPipe::Handle>();
    pipe->pipe = listener.pending;
    pipe->overlapped = true;
    pipe->readEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    pipe->writeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    listener.pending = INVALID_HANDLE_VALUE;
    if (!pipe->readEvent || !pipe->writeEvent) return lastError("CreateEvent");
    // The next client must find a listening instance at once.
    RETURN_IF_FAILED(startInstance(listener, false));
    return LocalPipe(std::move(pipe));
}

void LocalPipeListener::close() { handle_.reset(); }

}  // namespace platform
