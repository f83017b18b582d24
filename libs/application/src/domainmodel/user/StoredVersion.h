#pragma once
// application::dm::StoredVersion: the version a stored value of the users'
// records was written with, and which of the fields a later class version
// added it carries: a field is read when the stored version is not older
// than the version that added it, or when either is the wildcard "*". A
// text without a version (empty, garbage) carries none of the later
// fields. A plain value; any thread.
#include "startup/VersionInfo.h"

#include <string>

namespace application::dm {

class StoredVersion {
public:
  explicit StoredVersion(const std::string& text) { mStored.initMin(text); }
  explicit StoredVersion(const tirem::VersionInfo& stored) : mStored(stored) {}

  bool carries(const char* since) const
  {
    const tirem::VersionInfo field(since);
    return mStored.isAny() || field.isAny() || !mStored.less(field);
  }

private:
  tirem::VersionInfo mStored;
};

}  // namespace application::dm
