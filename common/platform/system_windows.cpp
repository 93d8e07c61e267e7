#include <windows.h>
// windows.h first: bcrypt.h relies on its types.
#include <bcrypt.h>

#include "system.hpp"
#include "windows_text.hpp"

namespace platform {

std::string env(const std::string& name) {
    std::wstring wideName = widen(name);
    DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) return "";
    std::wstring value(size, L'\0');
    DWORD written = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(written);
    return narrow(value);
}

Path localAppData() { return Path(env("LOCALAPPDATA")); }

// Folders inherit the access list of the per-user data folder they are made
// in, which grants the user alone.
Status makePrivateDirs(const Path& path) {
    const std::string& text = path.utf8();
    // Each folder from the top down: every prefix that ends before a
    // separator, then the whole path. A drive ("C:") and a network share
    // ("\\server\share") are there already.
    const bool share = text.size() > 1 && Path::isSeparator(text[0]) && Path::isSeparator(text[1]);
    int shareParts = share ? 2 : 0;  // "\\server", "\\server\share"
    for (std::size_t end = 1; end <= text.size(); ++end) {
        if (end < text.size() && !Path::isSeparator(text[end])) continue;
        if (Path::isSeparator(text[end - 1]) || text[end - 1] == ':') continue;
        if (shareParts > 0 && end < text.size()) {
            --shareParts;
            continue;
        }
        const std::string partial = text.substr(0, end);
        const std::wstring wide = widen(partial);
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // A file where a folder belongs would only fail further down
            // as "path not found"; say what is wrong.
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return Error{"mkdir " + partial + ": Not a directory"};
            continue;
        }
        if (!CreateDirectoryW(wide.c_str(), nullptr)) {
            const DWORD code = GetLastError();
            if (code != ERROR_ALREADY_EXISTS) return Error{"mkdir " + partial + ": " + systemErrorText(code)};
        }
    }
    return {};
}

Result<std::string> readFile(const Path& path) {
    HANDLE file = CreateFileW(widen(path.utf8()).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Error{"open " + path.utf8() + ": " + systemErrorText(GetLastError())};
    std::string data;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
            std::string text = "read " + path.utf8() + ": " + systemErrorText(GetLastError());
            CloseHandle(file);
            return Error{text};
        }
        if (got == 0) break;
        data.append(buffer, got);
    }
    CloseHandle(file);
    return data;
}

bool exists(const Path& path) {
    return GetFileAttributesW(widen(path.utf8()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void showError(const std::string& text) {
    // Bound by name at first use so the program carries no import of the
    // windowing library beyond this one call.
    using MessageBoxFn = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
    static MessageBoxFn messageBox = [] {
        HMODULE user32 = LoadLibraryW(L"user32.dll");
        return user32 ? reinterpret_cast<MessageBoxFn>(reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxW")))
                      : nullptr;
    }();
    if (messageBox) messageBox(nullptr, widen(text).c_str(), L"Kinovent", MB_OK | MB_ICONERROR);
}

Result<std::string> randomBytes(size_t count) {
    std::string out(count, '\0');
    NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()), ULONG(count),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) return Error{"crypto/rand: BCryptGenRandom failed"};
    return out;
}

namespace {

std::string digest(LPCWSTR algorithm, size_t length, std::string_view data) {
    std::string out(length, '\0');
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, algorithm, nullptr, 0))) {
        if (BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0))) {
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), ULONG(data.size()), 0);
            BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(out.data()), ULONG(length), 0);
            BCryptDestroyHash(hash);
        }
        BCryptCloseAlgorithmProvider(alg, 0);
    }
    return out;
}

}  // namespace

std::string sha256(std::string_view data) { return digest(BCRYPT_SHA256_ALGORITHM, 32, data); }
std::string sha1(std::string_view data) { return digest(BCRYPT_SHA1_ALGORITHM, 20, data); }

// Windows sets no per-process limit on sockets that a server must keep
// below.
std::size_t openFileLimit() { return 0; }

bool listenerReusesAddress() { return false; }

std::vector<std::string> extraBrowserArguments() { return {}; }

std::vector<Path> browserCandidates() {
    std::vector<Path> out;
    for (const char* base : {"PROGRAMFILES", "PROGRAMFILES(X86)", "LOCALAPPDATA"}) {
        auto value = env(base);
        if (value.empty()) continue;
        out.push_back(Path(value) / "Google" / "Chrome" / "Application" / "chrome.exe");
    }
    return out;
}

}  // namespace platform
