#pragma once
// sl::ObjectRepository: the name table of one RPC server: object path to
// the remote object registered under it. It never owns its objects: it
// keeps plain pointers and hands an object out only through a HoldAlive,
// which refuses an object whose destruction has begun. From construction on
// it holds the entry "NULL" without object, the name of a null reference.
//
// The lock is a re-entrant readers-writer lock (a virtual base, so that a
// class deriving from this and from sl::IExternizable has one lock for
// both): lookups and listings share it, changes hold it exclusively. No
// object lock is taken while it is held; callers take an object's lock
// before it, never after. Names are taken as they are.
#include "presentation/LifeCycleCfg.h"
#include "presentation/EnumerationNames.h"
#include "ErrorID.h"
#include "threading/ReaderWriterLockable.h"

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace hx::smart_ptr {
class HoldAlive;
}

namespace sl {

class IExternizable;
class TypeInfo;

class ObjectRepository : private std::map<std::string, IExternizable*>,
                         public virtual hx::threading::ReaderWriterLockable {
  using Map = std::map<std::string, IExternizable*>;

public:
  // Waits between attempts on a name that a dying object still holds.
  static constexpr int cAttempts = 100;
  static constexpr unsigned int cAttemptPauseMs = 1;

  ObjectRepository();
  ~ObjectRepository() override;
  ObjectRepository(const ObjectRepository&) = delete;
  ObjectRepository& operator=(const ObjectRepository&) = delete;

  // Registers the object under its path; false for null, for a name a live
  // object holds, and after cAttempts on a name a dying object holds.
  bool assignObject(IExternizable* object);
  IExternizable* getIExternizableInstance(hx::smart_ptr::HoldAlive& hold, const std::string& name) const;
  IExternizable* getIExternizableInstance_wo_IntegrityCheck(const std::string& name) const;
  IExternizable* removeObject(hx::smart_ptr::HoldAlive& hold, const std::string& name);
  bool renameObject(const std::string& oldName, const std::string& newName, IExternizable* object);
  // The live object under the name (whatever its type), else a new one of
  // the type made by its factory; null with sl_UnknownType (no type),
  // sl_PureVirtualType (no factory or nothing made) or 0 (name blocked).
  IExternizable* createIExternizableInstance(hx::smart_ptr::HoldAlive& hold, const std::string& name,
                                             const TypeInfo* type, BehaviourTraitsConstants behaviour,
                                             bool createFlag, const LifeCycleCfg& lifeCycle, hx::ErrorID& error);
  void getInstanceOfType(hx::smart_ptr::HoldAlive& hold, const std::string& typeName, unsigned int index) const;
  void getInstanceOfType(std::vector<hx::smart_ptr::HoldAlive>& holds, const std::string& typeName) const;
  void getObjects(std::set<std::string>& names) const;
  // The names of the objects whose type is that type or derives from it.
  void getObjects(std::set<std::string>& names, const std::string& typeName) const;
  // The XML name of the object's type, or "unknown object".
  const std::string& getXmlTypeOfObject(const std::string& name) const;
  bool equals(const ObjectRepository& other) const;
  bool check_integrity() const { return true; }

  using Map::begin;
  using Map::end;
  using Map::equal_range;
  using Map::find;
  using Map::insert;
  std::size_t size() const;

  friend std::ostream& operator<<(std::ostream& os, const ObjectRepository& repository);
};

std::ostream& operator<<(std::ostream& os, const ObjectRepository& repository);

}  // namespace sl
