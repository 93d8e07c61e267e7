#include <windows.h>

#include <algorithm>

#include "process.hpp"
#include "system.hpp"
#include "windows_text.hpp"

namespace platform {

struct Process::Handle {
    HANDLE process = nullptr;
    DWORD pid = 0;
    ~Handle() {
        if (process) CloseHandle(process);
    }
};

unsigned long Process::id() const { return handle_->pid; }

Status Process::wait() const {
    if (WaitForSingleObject(handle_->process, INFINITE) != WAIT_OBJECT_0)
        return Error{"wait: " + systemErrorText(GetLastError())};
    DWORD code = 0;
    if (!GetExitCodeProcess(handle_->process, &code)) return Error{"wait: " + systemErrorText(GetLastError())};
    if (code == 0) return std::nullopt;
    return Error{"exit status " + std::to_string(code)};
}

bool Process::endedWithin(std::chrono::milliseconds limit) const {
    const auto ms = std::clamp<long long>(limit.count(), 0, INFINITE - 1);
    return WaitForSingleObject(handle_->process, DWORD(ms)) == WAIT_OBJECT_0;
}

void Process::kill() const { TerminateProcess(handle_->process, 1); }

Result<Process> startProcess(const Path& program, const std::vector<std::string>& args,
                             const StartOptions& options) {
    std::wstring commandLine = widen(windowsCommandLine(program.utf8(), args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring dir = widen(options.workingDir.utf8());
    if (!CreateProcessW(widen(program.utf8()).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &startup, &info)) {
        return Error{"fork/exec " + program.utf8() + ": " + systemErrorText(GetLastError())};
    }
    CloseHandle(info.hThread);
    auto handle = std::make_shared<Process::Handle>();
    handle->process = info.hProcess;
    handle->pid = info.dwProcessId;
    return Process(handle);
}

}  // namespace platform
