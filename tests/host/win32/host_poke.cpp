// What the Windows host's test does from inside Wine: sends the running host's window the
// messages Windows or the user would, starts the host with a command line that cannot come
// from Linux, and reads the executable's resources as Windows does.
//
//   host_poke font-change | claim | close
//   host_poke view-pixel RRGGBB     (the screen's pixel near the client area's corner, once it
//                                    is that colour or after a while)
//   host_poke dpi-changed DPI LEFT TOP RIGHT BOTTOM
//   host_poke start EXE ARG...      (ARG may hold \uXXXX escapes; prints the exit code)
//   host_poke version EXE | resources EXE
//   host_poke utf8 PIECE COUNT
//   host_poke title-bar             (what the host's title bar follows: dark, light or default)

#include "host/win32/command_line.h"
#include "host/win32/title_bar_theme.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t kHostTitle[] = L"tilmo_app";
constexpr DWORD kFindWindowMs = 60000;

HWND HostWindow()
{
    for (DWORD waited = 0; waited < kFindWindowMs; waited += 50) {
        if (HWND window = FindWindowW(nullptr, kHostTitle))
            return window;
        Sleep(50);
    }
    std::fputs("no tilmo_app window\n", stderr);
    return nullptr;
}

void PrintUtf8(const wchar_t *text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    std::fputs(utf8.c_str(), stdout);
}

// \uXXXX escapes let an argument hold what no Linux command line can: a lone surrogate.
std::wstring Unescape(const wchar_t *text)
{
    std::wstring out;
    for (const wchar_t *p = text; *p; ++p) {
        if (p[0] == L'\\' && p[1] == L'u' && std::wcslen(p) >= 6) {
            out += static_cast<wchar_t>(std::wcstoul(std::wstring(p + 2, 4).c_str(), nullptr, 16));
            p += 5;
        } else {
            out += *p;
        }
    }
    return out;
}

int Start(int argc, wchar_t **argv)
{
    std::wstring command_line;
    for (int i = 0; i < argc; ++i)
        command_line += (i ? L" \"" : L"\"") + Unescape(argv[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 100;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::printf("exit %lu\n", code);
    return 0;
}

int Version(const wchar_t *exe)
{
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(exe, &unused);
    std::vector<char> data(size);
    if (!size || !GetFileVersionInfoW(exe, 0, size, data.data()))
        return 1;
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length))
        std::printf(
            "FileVersionNumber=%u.%u.%u.%u\nProductVersionNumber=%u.%u.%u.%u\n",
            unsigned{HIWORD(fixed->dwFileVersionMS)}, unsigned{LOWORD(fixed->dwFileVersionMS)},
            unsigned{HIWORD(fixed->dwFileVersionLS)}, unsigned{LOWORD(fixed->dwFileVersionLS)},
            unsigned{HIWORD(fixed->dwProductVersionMS)},
            unsigned{LOWORD(fixed->dwProductVersionMS)},
            unsigned{HIWORD(fixed->dwProductVersionLS)},
            unsigned{LOWORD(fixed->dwProductVersionLS)});
    WORD *translation = nullptr;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                       reinterpret_cast<void **>(&translation), &length) &&
        length >= 4)
        std::printf("Translation=%04x%04x\n", translation[0], translation[1]);
    for (const wchar_t *name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        wchar_t *value = nullptr;
        if (VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void **>(&value), &length)) {
            PrintUtf8(name);
            std::fputs("=", stdout);
            PrintUtf8(value);
            std::fputs("\n", stdout);
        }
    }
    return 0;
}

#pragma pack(push, 2)
struct IconGroupEntry
{
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    WORD id;
};
struct IconGroup
{
    WORD reserved;
    WORD type;
    WORD count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

int Resources(const wchar_t *exe)
{
    HMODULE module = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return 1;
    if (HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(101), RT_GROUP_ICON)) {
        const auto *icons =
            static_cast<const IconGroup *>(LockResource(LoadResource(module, group)));
        for (WORD i = 0; i < icons->count; ++i) {
            const IconGroupEntry &entry = icons->entries[i];
            std::printf("icon %d %u\n", entry.width ? entry.width : 256, entry.bit_count);
        }
    }
    if (HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        const char *text = static_cast<const char *>(LockResource(LoadResource(module, manifest)));
        std::printf("manifest\n%.*s\n", static_cast<int>(SizeofResource(module, manifest)), text);
    }
    FreeLibrary(module);
    return 0;
}

// The host's own conversion of a text too long for any command line: PIECE (with \uXXXX
// escapes) COUNT times. Prints the UTF-8 bytes in hex, or "empty".
int Utf8(const wchar_t *piece, int count)
{
    std::wstring text;
    for (int i = 0; i < count; ++i)
        text += Unescape(piece);
    const std::string utf8 = tilmo::host::ConvertUtf16ToUtf8(text.c_str());
    if (utf8.empty())
        std::fputs("empty", stdout);
    for (unsigned char byte : utf8)
        std::printf("%02x", byte);
    std::fputs("\n", stdout);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2)
        return 2;
    const std::wstring command = argv[1];
    if (command == L"start")
        return Start(argc - 2, argv + 2);
    if (command == L"version" && argc == 3)
        return Version(argv[2]);
    if (command == L"resources" && argc == 3)
        return Resources(argv[2]);
    if (command == L"utf8" && argc == 4)
        return Utf8(argv[2], _wtoi(argv[3]));
    if (command == L"title-bar") {
        const std::optional<bool> dark = tilmo::host::SystemWantsDarkTitleBar();
        std::puts(!dark ? "default" : *dark ? "dark" : "light");
        return 0;
    }

    HWND window = HostWindow();
    if (!window)
        return 1;
    if (command == L"font-change") {
        SendMessageW(window, WM_FONTCHANGE, 0, 0);
    } else if (command == L"claim") {
        const UINT claimed = RegisterWindowMessageW(L"TilmoTestEngineClaims");
        std::printf("result %lld\n", static_cast<long long>(SendMessageW(window, claimed, 0, 0)));
    } else if (command == L"view-pixel" && argc == 3) {
        const unsigned long wanted = std::wcstoul(argv[2], nullptr, 16);
        POINT corner{5, 5};
        ClientToScreen(window, &corner);
        HDC screen = GetDC(nullptr);
        COLORREF pixel = CLR_INVALID;
        for (DWORD waited = 0; waited < kFindWindowMs; waited += 50) {
            pixel = GetPixel(screen, corner.x, corner.y);
            if (RGB((wanted >> 16) & 0xFF, (wanted >> 8) & 0xFF, wanted & 0xFF) == pixel)
                break;
            Sleep(50);
        }
        ReleaseDC(nullptr, screen);
        std::printf("pixel %02x%02x%02x\n", GetRValue(pixel), GetGValue(pixel), GetBValue(pixel));
    } else if (command == L"close") {
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else if (command == L"dpi-changed" && argc == 7) {
        // Through the test engine, which sends WM_DPICHANGED from inside the host's process.
        const auto dpi = static_cast<WORD>(_wtoi(argv[2]));
        uint64_t suggested = 0;
        for (int i = 0; i < 4; ++i)
            suggested |= uint64_t(static_cast<WORD>(_wtoi(argv[3 + i]))) << (16 * i);
        SendMessageW(window, RegisterWindowMessageW(L"TilmoTestEngineDpiChanged"),
                     MAKEWPARAM(dpi, dpi), static_cast<LPARAM>(suggested));
    } else {
        return 2;
    }
    return 0;
}
