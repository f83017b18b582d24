#pragma once
// Conversion between the process's local 8-bit encoding and UTF-8 (on Linux
// the local encoding is UTF-8, so both check and repair the bytes). Each reads
// its text up to the first zero byte; characters the target cannot represent,
// and invalid sequences, are replaced as Qt's conversion replaces them (U+FFFD).
// Safe from any thread.
#include <string>

namespace hx {

std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

}  // namespace hx
