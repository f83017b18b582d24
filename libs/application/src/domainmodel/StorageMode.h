#pragma once
// Where a process keeps its settings: the per-user store mode and the global
// mode, chosen by the start code from the process's privilege (or given
// directly) and handed to the configuration before it is created. Plain
// values.
#include "ProductEnums.h"

#include <cstdint>

namespace application::dm {

enum StorageMode : std::int32_t {
  NO_STORAGE = 1,           // the process has no per-user store
  STORAGE_BESIDE_APP = 2,   // the per-user store beside the application
  STORAGE_IN_REGISTRY = 3,  // the per-user store in the user's own settings
};

class UserStorage {
public:
  // A per-user store only for interactive processes.
  static UserStorage create(norvale::PrivilegeOfProcess privilege);
  static UserStorage create(StorageMode mode) { return UserStorage(mode); }
  StorageMode mode() const { return mMode; }

private:
  explicit UserStorage(StorageMode mode) : mMode(mode) {}
  StorageMode mMode;
};

class GlobalStorage {
public:
  // Only for processes the service started.
  static GlobalStorage create(norvale::PrivilegeOfProcess privilege);
  static GlobalStorage create(StorageMode mode) { return GlobalStorage(mode); }
  StorageMode mode() const { return mMode; }

private:
  explicit GlobalStorage(StorageMode mode) : mMode(mode) {}
  StorageMode mMode;
};

}  // namespace application::dm
