/*
 * Carries LocalPipe and LocalPipeListener over Unix stream sockets. localPipeAddress turns a name
 * into a file path, which connectLocalPipe connects to and listenLocalPipe binds. The listener's
 * accept waits with poll, then wraps the new descriptor in the same kind of LocalPipe that a
 * connecting client gets. In both classes a null handle_ means closed. The Handle structs do not
 * close their descriptors themselves, so close() has to run before a handle is dropped.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "local_pipe.hpp"
#include "system.hpp"

namespace platform {

// Defined in local_pipe.cpp and not declared in the header, so a change to its name or parameter
// must be made in both places.
std::string prefixedPipeName(const std::string& name);

struct LocalPipe::Handle {
    int fd = -1;
};

struct LocalPipeListener::Handle {
    int fd = -1;
    // Kept for close(), which removes the socket file. Working the path out again could give a
    // different one if the prefix or the environment had changed since.
    std::string path;
};

// Ownership moves; the handle's type is complete only here.
LocalPipe::LocalPipe() = default;
LocalPipe::LocalPipe(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LocalPipe::~LocalPipe() { close(); }
LocalPipe::LocalPipe(LocalPipe&&) noexcept = default;
// Not defaulted, because replacing handle_ alone would free the old Handle and leave its
// descriptor open. The self-check keeps a pipe assigned to itself from being closed.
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

std::string errnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// The folder the Discord client and its peers use for their sockets.
Path pipeFolder() {
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        // A variable that is set but empty counts as missing, so the search goes on to the next
        // one.
        if (auto value = env(variable); !value.empty()) return Path(value);
    }
    return Path("/tmp");
}

Result<sockaddr_un> socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The comparison leaves room for the terminating zero: where sun_path has 108 bytes, as on
    // Linux, a path of 107 fits and one of 108 is refused.
    if (path.size() >= sizeof address.sun_path) return Error{"socket path too long: " + path};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Waits for the descriptor to become readable; false on timeout.
Result<bool> pollReadable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    for (;;) {
        int ready = ::poll(&entry, 1, int(timeout.count()));
        // poll also reports a hang-up or an error on the descriptor, so true means that a read
        // will not block, not that bytes have arrived.
        if (ready >= 0) return ready > 0;
        if (errno != EINTR) return Error{errnoText("poll")};
    }
}

}  // namespace

std::string localPipeAddress(const std::string& name) { return (pipeFolder() / prefixedPipeName(name)).utf8(); }

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

Result<LocalPipe> connectLocalPipe(const std::string& name) {
    const std::string path = localPipeAddress(name);
    TRY(auto address, socketAddress(path));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error{errnoText("socket")};
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        if (errno == EINTR) continue;
        // The text is built before the close, which could change errno.
        Error error{errnoText("dial unix " + path)};
        ::close(fd);
        return error;
    }
    auto handle = std::make_unique<LocalPipe::Handle>();
    handle->fd = fd;
    return LocalPipe(std::move(handle));
}

// Returns what one recv delivers, which may be less than asked for, so a caller that needs an
// exact length has to loop. A signal that arrives before any data only restarts the call.
Result<std::size_t> LocalPipe::read(void* data, std::size_t size) {
    if (!handle_) return Error{"read: pipe closed"};
    for (;;) {
        ssize_t got = ::recv(handle_->fd, data, size, 0);
        if (got >= 0) return std::size_t(got);
        if (errno != EINTR) return Error{errnoText("read")};
    }
}

Result<std::size_t> LocalPipe::write(const void* data, std::size_t size) {
    if (!handle_) return Error{"write: pipe closed"};
    for (;;) {
        // MSG_NOSIGNAL: a peer that went away is an error here, not a
        // signal that ends the program.
        ssize_t put = ::send(handle_->fd, data, size, MSG_NOSIGNAL);
        // May be less than size; the caller sends the rest.
        if (put >= 0) return std::size_t(put);
        if (errno != EINTR) return Error{errnoText("write")};
    }
}

Result<bool> LocalPipe::waitReadable(std::chrono::milliseconds timeout) {
    // A read on a closed pipe returns its error at once, so it counts as not blocking.
    if (!handle_) return true;
    return pollReadable(handle_->fd, timeout);
}

// Resetting handle_ makes a second call do nothing, which lets the destructor run after an
// explicit close or a move.
void LocalPipe::close() {
    if (!handle_) return;
    ::close(handle_->fd);
    handle_.reset();
}

Result<LocalPipeListener> listenLocalPipe(const std::string& name) {
    const std::string path = localPipeAddress(name);
    TRY(auto address, socketAddress(path));
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error{errnoText("socket")};
    ::unlink(path.c_str());
    // bind creates the socket file and fails if the path exists, which is why the old one is
    // unlinked first. Clients can connect once listen succeeds, and they queue until accept takes
    // them.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        Error error{errnoText("listen unix " + path)};
        ::close(fd);
        return error;
    }
    auto handle = std::make_unique<LocalPipeListener::Handle>();
    handle->fd = fd;
    handle->path = path;
    return LocalPipeListener(std::move(handle));
}

Result<LocalPipe> LocalPipeListener::accept(std::chrono::milliseconds timeout) {
    if (!handle_) return Error{"accept: listener closed"};
    TRY(auto ready, pollReadable(handle_->fd, timeout));
    // No client in time is not an error: the caller gets a pipe whose isOpen() is false and may
    // call again.
    if (!ready) return LocalPipe();
    int fd = ::accept4(handle_->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        // A client can give up between the poll and this call; that is reported like a timeout,
        // and the listener stays usable.
        if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) return LocalPipe();
        return Error{errnoText("accept")};
    }
    auto pipe = std::make_unique<LocalPipe::Handle>();
    pipe->fd = fd;
    return LocalPipe(std::move(pipe));
}

// Closing the descriptor would leave the socket file behind, so it is unlinked as well. The name
// goes first, so new clients stop finding it before the socket closes.
void LocalPipeListener::close() {
    if (!handle_) return;
    ::unlink(handle_->path.c_str());
    ::close(handle_->fd);
    handle_.reset();
}

}  // namespace platform
