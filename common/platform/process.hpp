#pragma once
// Starting another program, waiting for it and ending it.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../result.hpp"
#include "path.hpp"

namespace platform {

class Process {
public:
    struct Handle;
    explicit Process(std::shared_ptr<Handle> handle);

    // The operating system's process id.
    unsigned long id() const;
    // Blocks until the program ends. Success for exit code 0; otherwise an
    // error whose text reads like "exit status 1" (or "signal: killed").
    // May be called from another thread than the one that started it, once.
    Status wait() const;
    // Waits at most `limit` for the program to end and says whether it has;
    // the exit status is kept for wait(). Not during or after wait().
    bool endedWithin(std::chrono::milliseconds limit) const;
    // Forced termination; errors are ignored and nothing waits for the end.
    void kill() const;

private:
    std::shared_ptr<Handle> handle_;
};

// Waits at most `limit` for the process with this id, a child of ours or
// not, to end; says whether it has (or was gone already).
bool processEndedWithin(unsigned long pid, std::chrono::milliseconds limit);

// How a non-zero exit code reads in the error of Process::wait().
std::string exitStatusText(unsigned long code);

struct StartOptions {
    // Empty: the caller's working directory.
    Path workingDir;
    // The child's standard error is ours. On POSIX that is where a program
    // of ours shows its error messages (showError), so a child of ours that
    // fails reaches the user as its parent would; Windows programs show
    // theirs in a message box, and there the child gets no stream either way.
    bool sharesErrorOutput = false;
    // The child ends when this process ends, however it ends (killed too):
    // on Linux through a parent-death signal (SIGTERM, so that a browser
    // still writes out its profile), on Windows through a job object that
    // ends everything in it when this process's handle to it closes. On
    // Linux the signal follows the thread that started the child: start
    // such a child from a thread that lives as long as the process.
    bool endsWithParent = false;
};

// Starts `program` with `args` (not counting the program itself). The child
// inherits the environment; its standard streams are not connected (but see
// sharesErrorOutput) and it receives no other descriptor or handle of ours.
// On Windows the arguments are quoted by the usual rules of the C runtime.
Result<Process> startProcess(const Path& program, const std::vector<std::string>& args,
                             const StartOptions& options = {});

// A browser still running on a user data folder, found through the lock
// the browser keeps there while it runs: on POSIX the symbolic link
// `SingletonLock` ("host-pid"), held while that process lives and still
// has this folder on its command line; on Windows the file `lockfile`,
// which the browser keeps open for itself alone.
struct ProfileHolder {
    bool held = false;
    unsigned long pid = 0;  // 0 where the lock does not name the process
};
ProfileHolder browserHoldingProfile(const Path& profileDir);

// Forced end of the browser that holds the profile, where the lock names
// it; says whether one was told to end (the caller waits for the lock).
bool endBrowserHoldingProfile(const Path& profileDir);

// The Windows command line for a program and its arguments (exposed for
// tests; the same rules on every system).
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
