/*
 * Sets the process's taskbar identity and DPI awareness, and puts this program's icon on another
 * process's windows. The shell and window procedures are resolved at run time through bind;
 * without them the two setters do nothing and applyIcon returns false. applyIcon extracts the icon
 * from its own executable, then enumerates windows repeatedly, passing serveWindow a Serving whose
 * flag reports success and ends the tries. It blocks its caller while it sleeps between them.
 */
#include <windows.h>

#include <thread>

#include "desktop.hpp"
#include "windows_text.hpp"

namespace platform {

namespace {

// Each procedure is looked up by name on first use, so the program starts
// on systems where one of them is missing and simply goes without it.
template <class Procedure>
Procedure bind(const wchar_t* library, const char* name) {
    // The module is never freed, so the pointers kept in statics stay valid.
    HMODULE module = LoadLibraryW(library);
    if (!module) return nullptr;
    return reinterpret_cast<Procedure>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

using SetAppIdProc = HRESULT(WINAPI*)(const wchar_t*);
using SetDpiAwareProc = BOOL(WINAPI*)();
using ExtractIconExProc = UINT(WINAPI*)(const wchar_t*, int, HICON*, HICON*, UINT);
using EnumWindowsProc = BOOL(WINAPI*)(WNDENUMPROC, LPARAM);
using GetWindowThreadProcessIdProc = DWORD(WINAPI*)(HWND, DWORD*);
using IsWindowVisibleProc = BOOL(WINAPI*)(HWND);
using SendMessageProc = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

// serveWindow calls these pointers unchecked, so complete() must hold before any enumeration
// starts.
struct User32 {
    EnumWindowsProc enumWindows = bind<EnumWindowsProc>(L"user32.dll", "EnumWindows");
    GetWindowThreadProcessIdProc windowProcess =
        bind<GetWindowThreadProcessIdProc>(L"user32.dll", "GetWindowThreadProcessId");
    IsWindowVisibleProc isVisible = bind<IsWindowVisibleProc>(L"user32.dll", "IsWindowVisible");
    SendMessageProc sendMessage = bind<SendMessageProc>(L"user32.dll", "SendMessageW");
    bool complete() const { return enumWindows && windowProcess && isVisible && sendMessage; }
};

const User32& user32() {
    // Resolved once, on the first call; initialization of a local static is thread-safe.
    static const User32 procedures;
    return procedures;
}

constexpr UINT kSetIcon = 0x0080;  // WM_SETICON
constexpr WPARAM kIconBig = 1;
constexpr WPARAM kIconSmall = 0;

struct Serving {
    DWORD pid;
    HICON largeIcon;
    HICON smallIcon;
    bool served = false;
};

BOOL CALLBACK serveWindow(HWND window, LPARAM context) {
    auto& serving = *reinterpret_cast<Serving*>(context);
    const auto& u = user32();
    // Stays 0 if the window vanished during the enumeration and the lookup fails.
    DWORD owner = 0;
    u.windowProcess(window, &owner);
    if (owner == serving.pid && u.isVisible(window)) {
        // SendMessageW returns only once the window's own thread has handled the message.
        u.sendMessage(window, kSetIcon, kIconBig, reinterpret_cast<LPARAM>(serving.largeIcon));
        u.sendMessage(window, kSetIcon, kIconSmall, reinterpret_cast<LPARAM>(serving.smallIcon));
        serving.served = true;
    }
    return TRUE;  // every window is looked at
}

}  // namespace

void setAppUserModelId(const std::string& id) {
    static const auto set = bind<SetAppIdProc>(L"shell32.dll", "SetCurrentProcessExplicitAppUserModelID");
    if (set) set(widen(id).c_str());
}

void declareDpiAware() {
    static const auto declare = bind<SetDpiAwareProc>(L"user32.dll", "SetProcessDPIAware");
    if (declare) declare();
}

bool applyIcon(unsigned long pid, int attempts, std::chrono::milliseconds interval) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return false;
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 and on, until it fits.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    static const auto extract = bind<ExtractIconExProc>(L"shell32.dll", "ExtractIconExW");
    if (!extract || !user32().complete()) return false;
    // The handles live as long as the process.
    HICON largeIcon = nullptr;
    HICON smallIcon = nullptr;
    extract(path.c_str(), 0, &largeIcon, &smallIcon, 1);
    // Only the large icon is required; the small one may still be null here.
    if (!largeIcon) return false;

    Serving serving{DWORD(pid), largeIcon, smallIcon};
    // With the defaults this sleeps up to 12 seconds; zero attempts return false without waiting.
    for (int attempt = 0; attempt < attempts && !serving.served; ++attempt) {
        std::this_thread::sleep_for(interval);
        user32().enumWindows(serveWindow, reinterpret_cast<LPARAM>(&serving));
    }
    return serving.served;
}

}  // namespace platform
