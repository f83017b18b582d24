#pragma once
// service::ftp::LastErrorBase: holds the last error of an object that
// reports its outcome later. A value; the owner's thread only.
#include "ErrorID.h"

namespace service::ftp {

class LastErrorBase {
public:
  virtual ~LastErrorBase() = default;

protected:
  hx::ErrorID mLastError = hx::NoError;
};

}  // namespace service::ftp
