#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "process.hpp"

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

unsigned long Process::id() const { return static_cast<unsigned long>(handle_->pid); }

Status Process::wait() const {
    int status = 0;
    for (;;) {
        if (::waitpid(handle_->pid, &status, 0) >= 0) break;
        if (errno != EINTR) return Error{std::string("wait: ") + std::strerror(errno)};
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {};
        return Error{"exit status " + std::to_string(WEXITSTATUS(status))};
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

void Process::kill() const { ::kill(handle_->pid, SIGKILL); }

Result<Process> startProcess(const Path& program, const std::vector<std::string>& args,
                             const StartOptions& options) {
    std::vector<std::string> argvText{program.utf8()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) {
        if (fd == 2 && options.sharesErrorOutput) continue;
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Nothing else of ours reaches the child: a listening socket kept open
    // there would outlive this process and hold its port.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.utf8().c_str());

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argvText[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Error{"fork/exec " + argvText[0] + ": " + std::strerror(rc)};
    auto handle = std::make_shared<Process::Handle>();
    handle->pid = pid;
    return Process(handle);
}

}  // namespace platform
