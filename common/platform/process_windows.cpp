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

unsigned long Process::id() const {
    return handle_->pid;
}

Status Process::wait() const {
    if (WaitForSingleObject(handle_->process, INFINITE) != WAIT_OBJECT_0)
        return Error{"wait: " + systemErrorText(GetLastError())};
    DWORD code = 0;
    if (!GetExitCodeProcess(handle_->process, &code)) return Error{"wait: " + systemErrorText(GetLastError())};
    if (code == 0) return {};
    return Error{exitStatusText(code)};
}

bool Process::endedWithin(std::chrono::milliseconds limit) const {
    const auto ms = std::clamp<long long>(limit.count(), 0, INFINITE - 1);
    return WaitForSingleObject(handle_->process, DWORD(ms)) == WAIT_OBJECT_0;
}

bool processEndedWithin(unsigned long pid, std::chrono::milliseconds limit) {
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    const auto ms = std::clamp<long long>(limit.count(), 0, INFINITE - 1);
    const bool ended = WaitForSingleObject(process, DWORD(ms)) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

void Process::kill() const {
    TerminateProcess(handle_->process, 1);
}

namespace {

// One job for every child that ends with this process. Its handle is never
// closed by hand: the system closes it when this process ends, however it
// ends, and the job then ends everything in it.
HANDLE endsWithUsJob() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (!made) return HANDLE(nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}

}  // namespace

Result<Process> startProcess(const Path& program, const std::vector<std::string>& args, const StartOptions& options) {
    std::wstring commandLine = widen(windowsCommandLine(program.utf8(), args));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const std::wstring dir = widen(options.workingDir.utf8());
    // A child that must end with us is put into the job before it runs a
    // single instruction, so that nothing it starts escapes the job.
    const HANDLE job = options.endsWithParent ? endsWithUsJob() : nullptr;
    if (options.endsWithParent && !job) return Error{"job object: " + systemErrorText(GetLastError())};
    const DWORD flags = job ? CREATE_SUSPENDED : 0;
    if (!CreateProcessW(widen(program.utf8()).c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                        dir.empty() ? nullptr : dir.c_str(), &startup, &info)) {
        return Error{"fork/exec " + program.utf8() + ": " + systemErrorText(GetLastError())};
    }
    if (job && !AssignProcessToJobObject(job, info.hProcess)) {
        const DWORD error = GetLastError();
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return Error{"job object: " + systemErrorText(error)};
    }
    if (job) ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    auto handle = std::make_shared<Process::Handle>();
    handle->process = info.hProcess;
    handle->pid = info.dwProcessId;
    return Process(handle);
}

ProfileHolder browserHoldingProfile(const Path& profileDir) {
    // The browser keeps `lockfile` open with no sharing while it runs; the
    // file stays behind after a crash, but then it opens again.
    const HANDLE lock = CreateFileW(widen((profileDir / "lockfile").utf8()).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (lock != INVALID_HANDLE_VALUE) {
        CloseHandle(lock);
        return {};
    }
    return {GetLastError() == ERROR_SHARING_VIOLATION, 0};
}

// The lock file does not name its process.
bool endBrowserHoldingProfile(const Path&) {
    return false;
}

}  // namespace platform
