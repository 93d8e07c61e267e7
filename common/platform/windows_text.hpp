/*
 * Converts text between UTF-8 and UTF-16 with two calls each way, one to measure and one to fill,
 * and turns a Windows error code into a UTF-8 message by way of the same conversion.
 */
#pragma once
// UTF-8 <-> UTF-16 and system error texts for the Windows implementations.
#include <windows.h>

#include <string>
#include <string_view>

namespace platform {

inline std::wstring widen(std::string_view text) {
    // The converter treats a length of zero as an error, so empty text returns here; narrow() does
    // the same.
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

inline std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

inline std::string systemErrorText(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = n && buffer ? std::wstring(buffer, n) : L"Windows error " + std::to_wstring(code);
    if (buffer) LocalFree(buffer);
    // System messages end in punctuation and a line break: "Access is denied.\r\n" becomes "Access
    // is denied".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    return narrow(text);
}

}  // namespace platform
