#include "host/win32/command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>

namespace tilmo::host {

namespace {

// The longest command line Windows passes to a process.
constexpr std::size_t kMaxUtf16Units = 32767;

} // namespace

std::vector<std::string> CollectCommandLineArguments()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> utf8;
    for (int i = 1; i < count; ++i)
        utf8.push_back(ConvertUtf16ToUtf8(arguments[i]));
    LocalFree(arguments);
    return utf8;
}

std::string ConvertUtf16ToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    std::size_t length = wcsnlen(text, kMaxUtf16Units);
    // A cut between the two halves of a surrogate pair would make a valid text invalid, and
    // so empty: cut before the pair instead.
    if (length == kMaxUtf16Units && IS_HIGH_SURROGATE(text[length - 1]) &&
        IS_LOW_SURROGATE(text[length]))
        --length;
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
                                         static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length),
                            utf8.data(), size, nullptr, nullptr) == 0)
        return {};
    return utf8;
}

} // namespace tilmo::host
