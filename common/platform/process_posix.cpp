#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <thread>

#include "process.hpp"
#include "system.hpp"

extern char** environ;

namespace platform {

struct Process::Handle {
    pid_t pid = 0;
    // Opened by the first endedWithin(): readable once the program ends.
    int endFd = -1;
    ~Handle() {
        if (endFd >= 0) ::close(endFd);
    }
};

unsigned long Process::id() const {
    return static_cast<unsigned long>(handle_->pid);
}

Status Process::wait() const {
    int status = 0;
    for (;;) {
        if (::waitpid(handle_->pid, &status, 0) >= 0) break;
        if (errno != EINTR) return Error{std::string("wait: ") + std::strerror(errno)};
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {};
        return Error{exitStatusText(WEXITSTATUS(status))};
    }
    if (WIFSIGNALED(status)) {
        const char* name = WTERMSIG(status) == SIGKILL ? "killed" : strsignal(WTERMSIG(status));
        return Error{std::string("signal: ") + name};
    }
    return Error{"exit status unknown"};
}

bool Process::endedWithin(std::chrono::milliseconds limit) const {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + limit;
    auto left = [&] { return std::max<long long>(0, ceil<milliseconds>(deadline - steady_clock::now()).count()); };
    if (handle_->endFd < 0) handle_->endFd = int(::syscall(SYS_pidfd_open, handle_->pid, 0));
    if (handle_->endFd >= 0) {
        pollfd end{handle_->endFd, POLLIN, 0};
        for (;;) {
            const int ready = ::poll(&end, 1, int(std::min<long long>(left(), INT_MAX)));
            if (ready >= 0) return ready > 0;
            if (errno != EINTR) break;
        }
    }
    // Without process descriptors: look (leaving the status in place) every
    // millisecond until the limit.
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, id_t(handle_->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            if (info.si_pid != 0) return true;
        } else if (errno != EINTR) {
            return true;  // nothing left to wait for
        }
        if (left() == 0) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

bool processEndedWithin(unsigned long pid, std::chrono::milliseconds limit) {
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0) return errno == ESRCH;
    pollfd end{fd, POLLIN, 0};
    int ready;
    do ready = ::poll(&end, 1, int(std::clamp<long long>(limit.count(), 0, INT_MAX)));
    while (ready < 0 && errno == EINTR);
    ::close(fd);
    return ready > 0;
}

void Process::kill() const {
    ::kill(handle_->pid, SIGKILL);
}

namespace {

// Marks every descriptor from `first` up to close on exec.
void closeOnExecFrom(int first) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, unsigned(first), ~0U, 4 /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
    const long limit = ::sysconf(_SC_OPEN_MAX);
    for (int fd = first; fd < (limit > 0 ? limit : 65536); ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Writes errno to the parent's report and ends the child.
[[noreturn]] void reportFailure(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

// The child's side between fork and exec: only async-signal-safe calls.
// An error number written to `report` says why the program did not start.
[[noreturn]] void becomeChild(const char* program, char* const* argv, const char* workingDir, const int* streams,
                              int report, pid_t parent) {
    if (parent != 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have ended before the signal was asked for; the
        // child would then never receive it.
        if (::getppid() != parent) ::_exit(127);
    }
    for (int fd : {0, 1, 2})
        if (streams[fd] >= 0 && ::dup2(streams[fd], fd) < 0) reportFailure(report);
    // Nothing else of ours reaches the program: a listening socket kept
    // open there would outlive this process and hold its port.
    closeOnExecFrom(3);
    if (workingDir && ::chdir(workingDir) != 0) reportFailure(report);
    ::execve(program, argv, environ);
    reportFailure(report);
}

}  // namespace

Result<Process> startProcess(const Path& program, const std::vector<std::string>& args, const StartOptions& options) {
    std::vector<std::string> argvText{program.utf8()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string workingDir = options.workingDir.utf8();
    auto failed = [&](int error) { return Error{"fork/exec " + argvText[0] + ": " + std::strerror(error)}; };

    // Everything the child needs is made here: after fork it may only make
    // system calls.
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int streams[3] = {input, output, options.sharesErrorOutput ? -1 : output};
    int report[2] = {-1, -1};
    if (input < 0 || output < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        const int error = errno;
        for (int fd : {input, output})
            if (fd >= 0) ::close(fd);
        return failed(error);
    }
    const pid_t parent = options.endsWithParent ? ::getpid() : 0;
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeChild(argvText[0].c_str(), argv.data(), workingDir.empty() ? nullptr : workingDir.c_str(), streams,
                    report[1], parent);
    const int forkError = errno;
    for (int fd : {input, output, report[1]}) ::close(fd);
    if (pid < 0) {
        ::close(report[0]);
        return failed(forkError);
    }
    // The report's end closes at exec: no bytes means the program runs.
    int childError = 0;
    ssize_t got;
    do got = ::read(report[0], &childError, sizeof childError);
    while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == sizeof childError) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return failed(childError);
    }
    auto handle = std::make_shared<Process::Handle>();
    handle->pid = pid;
    return Process(handle);
}

namespace {

constexpr const char* kLockName = "SingletonLock";

// The command line of a running process, its arguments separated by NULs.
std::string commandLineOf(unsigned long pid) {
    auto text = readFile(Path("/proc/" + std::to_string(pid) + "/cmdline"));
    return text.ok() ? *text : std::string();
}

bool namesProfile(const std::string& commandLine, const Path& profileDir) {
    const std::string argument = "--user-data-dir=" + profileDir.utf8();
    size_t from = 0;
    while (from < commandLine.size()) {
        const size_t end = std::min(commandLine.find('\0', from), commandLine.size());
        if (std::string_view(commandLine).substr(from, end - from) == argument) return true;
        from = end + 1;
    }
    return false;
}

}  // namespace

ProfileHolder browserHoldingProfile(const Path& profileDir) {
    char target[256];
    const ssize_t length = ::readlink((profileDir / kLockName).utf8().c_str(), target, sizeof target - 1);
    if (length <= 0) return {};
    const std::string_view lock(target, size_t(length));
    const size_t dash = lock.rfind('-');
    if (dash == std::string_view::npos) return {};
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // Held on another machine (a shared folder): nothing here can end it.
    if (lock.substr(0, dash) != host) return {true, 0};
    unsigned long pid = 0;
    const auto digits = lock.substr(dash + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc{} || end != digits.data() + digits.size() || pid == 0) return {};
    // A lock left by a browser that ended, or whose number the system has
    // given to another program since, holds nothing: the next browser takes
    // it over.
    if (!namesProfile(commandLineOf(pid), profileDir)) return {};
    return {true, pid};
}

bool endBrowserHoldingProfile(const Path& profileDir) {
    const auto holder = browserHoldingProfile(profileDir);
    return holder.pid != 0 && ::kill(pid_t(holder.pid), SIGKILL) == 0;
}

}  // namespace platform
