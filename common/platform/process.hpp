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

struct StartOptions {
    // Empty: the caller's working directory.
    Path workingDir;
    // The child's standard error is ours. On POSIX that is where a program
    // of ours shows its error messages (showError), so a child of ours that
    // fails reaches the user as its parent would; Windows programs show
    // theirs in a message box, and there the child gets no stream either way.
    bool sharesErrorOutput = false;
};

// Starts `program` with `args` (not counting the program itself). The child
// inherits the environment; its standard streams are not connected (but see
// sharesErrorOutput) and it receives no other descriptor or handle of ours.
// On Windows the arguments are quoted by the usual rules of the C runtime.
Result<Process> startProcess(const Path& program, const std::vector<std::string>& args,
                             const StartOptions& options = {});

// The Windows command line for a program and its arguments (exposed for
// tests; the same rules on every system).
std::string windowsCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
