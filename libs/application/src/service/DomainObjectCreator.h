#pragma once
// application::service::DomainObjectCreator: per inner repository, the map
// from a type name to the type creator of the class registered under it.
// Repositories never construct domain objects themselves: they ask this map
// by the type part of an identity and get a new, unconfigured object (no
// name, no links, no hook run), or an empty pointer for a name that is not
// registered here. Names match exactly, byte by byte.
//
// Filled once at start-up; nothing unregisters. Bound to the thread that
// constructs it (the main thread); no locks.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"
#include "policies/SingleThreadPolicy.h"

#include <map>
#include <string>
#include <vector>

namespace application::dm {
class DomainObject;
}

namespace application::service {

class DomainObjectCreator : public hx::SingleThreadPolicy {
public:
  // The type creator of one class: its registered type name and version,
  // and a new object of it.
  class CreatorBase : public hx::smart_ptr::Obj {
  public:
    ~CreatorBase() override;
    virtual std::string getVersion() const = 0;
    virtual std::string getType() const = 0;
    virtual SmartPtr<dm::DomainObject> create() const = 0;
  };

  // The type creator of class T, under T::cTypeName and T::cVersion; each
  // create() makes a new T with its default constructor and nothing else.
  template <class T>
  class Creator : public CreatorBase {
  public:
    std::string getVersion() const override { return T::cVersion; }
    std::string getType() const override { return T::cTypeName; }
    SmartPtr<dm::DomainObject> create() const override { return SmartPtr<dm::DomainObject>(new T()); }
  };

  DomainObjectCreator() = default;
  ~DomainObjectCreator() override;

  template <class T>
  void registerType()
  {
    registerType(SmartPtr<CreatorBase>(new Creator<T>()));
  }
  // Stores the creator under its getType(), replacing and releasing one
  // stored under that name before. An empty pointer changes nothing.
  void registerType(const SmartPtr<CreatorBase>& creator);

  // A new object of the type of that name; empty when it is not registered.
  SmartPtr<dm::DomainObject> create(const std::string& type);
  // The version text of the type; "" when it is not registered.
  std::string versionOf(const std::string& type) const;
  // The registered type names, in name order.
  std::vector<std::string> typeNames() const;

private:
  std::map<std::string, SmartPtr<CreatorBase>> mCreators;
};

}  // namespace application::service
