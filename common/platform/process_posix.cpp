#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "process.hpp"

extern char** environ;

namespace platform {

struct Process::Handle {
    pid_t pid;
};

unsigned long Process::id() const { return static_cast<unsigned long>(handle_->pid); }

Status Process::wait() const {
    int status = 0;
    for (;;) {
        if (::waitpid(handle_->pid, &status, 0) >= 0) break;
        if (errno != EINTR) return Error{std::string("wait: ") + std::strerror(errno)};
    }
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return std::nullopt;
        return Error{"exit status " + std::to_string(WEXITSTATUS(status))};
    }
    if (WIFSIGNALED(status)) {
        const char* name = WTERMSIG(status) == SIGKILL ? "killed" : strsignal(WTERMSIG(status));
        return Error{std::string("signal: ") + name};
    }
    return Error{"exit status unknown"};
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
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Nothing else of ours reaches the child: a listening socket kept open
    // there would outlive this process and hold its port.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.utf8().c_str());

    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, argvText[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Error{"fork/exec " + argvText[0] + ": " + std::strerror(rc)};
    return Process(std::make_shared<Process::Handle>(Process::Handle{pid}));
}

}  // namespace platform
