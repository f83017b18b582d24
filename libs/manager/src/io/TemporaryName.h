#pragma once
// The form of the program's temporary names (Path::GetTemporaryFileName),
// which the file layer recognises so that it creates such files exclusively.
#include <string>

namespace hx::io {

// 36 characters: groups of 8, 4, 4, 4 and 12 separated by "-", the third
// group starting with "4" and the fourth with "y"; each "~" becomes one
// random character.
inline constexpr const char* kTemporaryNamePattern = "~~~~~~~~-~~~~-4~~~-y~~~-~~~~~~~~~~~~";

// True when `path` names a file of the temporary folder whose name has the
// form of a temporary name: the pattern with random characters, then ".tmp".
bool isTemporaryFileName(const std::string& path);

}  // namespace hx::io
