#pragma once
// hx::LogIdent: a scope tag for indented log sections; constructing and
// destroying it changes nothing (indentation is FullLog::incTab's job).

namespace hx {

class LogIdent {
public:
  LogIdent() = default;
};

}  // namespace hx
