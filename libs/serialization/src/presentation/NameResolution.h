#pragma once
// sl::NameResolution: the naming services of the RPC servers. So far the
// process-wide generator of object names: per-prefix counters under their
// own lock. Any thread.
#include "threading/CreateLockableType.h"

#include <map>
#include <string>

namespace sl {

class NameResolution {
public:
  // "<prefix><pid hex>_<counter hex>", the counter of that prefix counting
  // from 0; at most 62 characters.
  static std::string getNewObjName(const std::string& prefix);

  static hx::threading::CreateLockableType<std::map<std::string, long>>& mNameGenerator;
};

}  // namespace sl
