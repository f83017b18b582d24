#pragma once
// Texts between the program's UTF-8 byte strings and the settings library.
#include <QString>

#include <string>

namespace application::dm {

inline QString qtText(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace application::dm
