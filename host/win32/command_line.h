#pragma once

#include <string>
#include <vector>

namespace tilmo::host {

// The process's arguments after the program path, as UTF-8.
std::vector<std::string> CollectCommandLineArguments();

// The UTF-8 form of at most the first 32,767 UTF-16 units of text; empty for a null or
// invalid text.
std::string ConvertUtf16ToUtf8(const wchar_t *text);

} // namespace tilmo::host
