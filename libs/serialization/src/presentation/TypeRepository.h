#pragma once
// sl::TypeRepository: the classes an RPC server may create on request, keyed
// by type name and one behaviour bit (0 for the name without a behaviour),
// and the static methods of those classes by member address.
//
// Every operation holds the repository's re-entrant lock for its whole run;
// a class's factory runs inside Create with it held. Unknown names give null
// or false; nothing is logged.
#include "delegate/Obj.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/EnumerationNames.h"
#include "presentation/LifeCycleCfg.h"
#include "threading/Lockable.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sl {

class ISerializable;
class MethodInfo;

class TypeRepository : public hx::smart_ptr::Obj,
                       public hx::threading::Lockable,
                       public std::multimap<std::pair<std::string, BehaviourTraitsConstants>, const TypeInfo*> {
public:
  using Key = std::pair<std::string, BehaviourTraitsConstants>;
  using StaticMethods =
      std::map<const unsigned char*, std::pair<std::string, const MethodInfo*>, TypeInfo::Compare4FuncAddr>;

  TypeRepository() = default;
  ~TypeRepository() override;

  // Under the record's XML name (or the given name); `mask` limits the
  // behaviour bits, all allowed without it. A record without creator is
  // ignored.
  void SetType(const TypeInfo* record);
  void SetType(const TypeInfo* record, BehaviourTraitsConstants mask);
  void SetType(const std::string& name, const TypeInfo* record);
  void SetType(const std::string& name, const TypeInfo* record, BehaviourTraitsConstants mask);
  void SetType(const std::vector<const TypeInfo*>& records);
  void SetType(const std::vector<const TypeInfo*>& records, BehaviourTraitsConstants mask);
  // The record's registrations under its own XML name and its static methods.
  void RemoveType(const TypeInfo* record);

  // The one record registered under every bit of `bits`; null for 0 bits.
  const TypeInfo* GetType(const std::string& name, BehaviourTraitsConstants bits) const;
  // The first entry of the name, when its record carries that XML name.
  const TypeInfo* GetType(const std::string& name) const;
  bool HasType(const std::string& name) const;
  bool HasType(const std::string& name, BehaviourTraitsConstants bits) const;

  // A new object of the class registered for the name (without its role
  // suffix) and behaviour, or null.
  ISerializable* Create(const std::string& typeName, BehaviourTraitsConstants behaviour,
                        const std::string& instanceName, bool flag, const LifeCycleCfg& lifeCycle) const;
  // Create with the behaviour of the thread's current object (64 without
  // one), then once more with 64.
  ISerializable* ContextAwareCreate(const std::string& typeName) const;

  void InsertStaticMethods(const TypeInfo* record);
  void RemoveStaticMethods(const TypeInfo* record);
  const std::pair<std::string, const MethodInfo*>& GetMethodNameHelper(const unsigned char* address,
                                                                       int length) const;

  StaticMethods mStaticMethods;

private:
  void setTypeWithMask(const std::string& name, const TypeInfo* record, long mask);
  using Hold = std::lock_guard<const hx::threading::Lockable>;
};

}  // namespace sl
