#include "presentation/ObjectRepository.h"

#include "delegate/HoldAlive.h"
#include "log/FullLog.h"
#include "log/LogManipulators.h"
#include "presentation/IExternizable.h"
#include "threading/ReaderWriterHolds.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace sl {

namespace {

using ReadLock = hx::threading::ReadHold;
using WriteLock = hx::threading::WriteHold;

const std::string& unknownObject()
{
  static const std::string* text = new std::string("unknown object");
  return *text;
}

void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(ObjectRepository::cAttemptPauseMs)); }

IExternizable* held(const hx::smart_ptr::HoldAlive& hold)
{
  return static_cast<IExternizable*>(static_cast<ISerializable*>(hold.get()));
}

bool ofType(const IExternizable* object, const std::string& typeName)
{
  const TypeInfo* record = object->getTypeInfo();
  return record != nullptr && record->mXmlName == typeName;
}

}  // namespace

ObjectRepository::ObjectRepository() { Map::emplace(cNullObjectName, nullptr); }

ObjectRepository::~ObjectRepository()
{
  // Writers still inside finish first.
  ReadLock wait(*this);
}

std::size_t ObjectRepository::size() const
{
  ReadLock lock(*this);
  return Map::size();
}

bool ObjectRepository::assignObject(IExternizable* object)
{
  if (object == nullptr) return false;
  const std::string path = object->getUrpPath();
  for (int attempt = 0; attempt < cAttempts; ++attempt) {
    {
      hx::smart_ptr::HoldAlive hold;
      if (getIExternizableInstance(hold, path) != nullptr) return false;
    }
    {
      WriteLock lock(*this);
      if (Map::emplace(path, object).second) return true;
    }
    pause();
  }
  return false;
}

IExternizable* ObjectRepository::getIExternizableInstance(hx::smart_ptr::HoldAlive& hold, const std::string& name) const
{
  ReadLock lock(*this);
  auto found = Map::find(name);
  if (found == Map::end() || found->second == nullptr) return nullptr;
  hold.set(found->second);
  return hold.get() != nullptr ? found->second : nullptr;
}

IExternizable* ObjectRepository::getIExternizableInstance_wo_IntegrityCheck(const std::string& name) const
{
  ReadLock lock(*this);
  auto found = Map::find(name);
  return found != Map::end() ? found->second : nullptr;
}

IExternizable* ObjectRepository::removeObject(hx::smart_ptr::HoldAlive& hold, const std::string& name)
{
  WriteLock lock(*this);
  auto found = Map::find(name);
  if (found == Map::end()) return nullptr;
  if (found->second != nullptr) {
    hold.set(found->second);
    if (hold.get() != nullptr) {
      IExternizable* object = found->second;
      Map::erase(found);
      return object;
    }
  }
  if (name == cNullObjectName) Map::erase(found);
  return nullptr;
}

bool ObjectRepository::renameObject(const std::string& oldName, const std::string& newName, IExternizable*)
{
  WriteLock lock(*this);
  IExternizable* object = getIExternizableInstance_wo_IntegrityCheck(oldName);
  if (!Map::emplace(newName, object).second) return false;
  Map::erase(oldName);
  return true;
}

IExternizable* ObjectRepository::createIExternizableInstance(hx::smart_ptr::HoldAlive& hold, const std::string& name,
                                                             const TypeInfo* type, BehaviourTraitsConstants behaviour,
                                                             bool, const LifeCycleCfg& lifeCycle, hx::ErrorID& error)
{
  error = hx::NoError;
  for (int attempt = 0; attempt < cAttempts; ++attempt) {
    if (IExternizable* existing = getIExternizableInstance(hold, name)) return existing;
    WriteLock lock(*this);
    if (Map::find(name) != Map::end()) {
      pause();
      continue;
    }
    if (type == nullptr) {
      error = hx::sl_UnknownType;
      return nullptr;
    }
    ISerializable* made = type->mCreator != nullptr
                              ? type->mCreator(name, behaviour, true, lifeCycle.mShutDownDelayAfterClientDisconnectMs,
                                               lifeCycle.mReTryConnectDelay)
                              : nullptr;
    IExternizable* object = dynamic_cast<IExternizable*>(made);
    if (object == nullptr) {
      // Something that is no remote object has no place here.
      if (made != nullptr) SmartPtr<ISerializable> discard(made);
      error = hx::sl_PureVirtualType;
      return nullptr;
    }
    Map::emplace(name, object);
    hold.set(object);
    return object;
  }
  HX_LOG(hx::LogError) << "problem inserting obj '" << name << "' of type "
                       << (type != nullptr ? type->mXmlName : std::string());
  return nullptr;
}

void ObjectRepository::getInstanceOfType(hx::smart_ptr::HoldAlive& hold, const std::string& typeName,
                                         unsigned int index) const
{
  ReadLock lock(*this);
  unsigned int seen = 0;
  for (const auto& entry : static_cast<const Map&>(*this)) {
    if (entry.second == nullptr || !ofType(entry.second, typeName)) continue;
    if (seen++ == index) {
      hold.set(entry.second);
      return;
    }
  }
}

void ObjectRepository::getInstanceOfType(std::vector<hx::smart_ptr::HoldAlive>& holds,
                                         const std::string& typeName) const
{
  holds.clear();
  ReadLock lock(*this);
  for (const auto& entry : static_cast<const Map&>(*this)) {
    if (entry.second == nullptr || !ofType(entry.second, typeName)) continue;
    hx::smart_ptr::HoldAlive hold(entry.second);
    if (hold.get() != nullptr) holds.push_back(hold);
  }
}

void ObjectRepository::getObjects(std::set<std::string>& names) const
{
  names.clear();
  ReadLock lock(*this);
  for (const auto& entry : static_cast<const Map&>(*this)) names.insert(entry.first);
}

void ObjectRepository::getObjects(std::set<std::string>& names, const std::string& typeName) const
{
  names.clear();
  ReadLock lock(*this);
  for (const auto& entry : static_cast<const Map&>(*this)) {
    if (entry.second == nullptr) continue;
    const TypeInfo* record = entry.second->getTypeInfo();
    if (record != nullptr && record->hasBaseClass(typeName)) names.insert(entry.first);
  }
}

const std::string& ObjectRepository::getXmlTypeOfObject(const std::string& name) const
{
  ReadLock lock(*this);
  auto found = Map::find(name);
  if (found == Map::end() || found->second == nullptr) return unknownObject();
  const TypeInfo* record = found->second->getTypeInfo();
  return record != nullptr ? record->mXmlName : unknownObject();
}

bool ObjectRepository::equals(const ObjectRepository& other) const
{
  if (Map::size() != other.Map::size()) return false;
  auto theirs = other.Map::begin();
  for (auto mine = Map::begin(); mine != Map::end(); ++mine, ++theirs) {
    if (mine->second == nullptr) continue;
    if (theirs->second == nullptr || !mine->second->equals(*theirs->second)) return false;
  }
  return true;
}

std::ostream& operator<<(std::ostream& os, const ObjectRepository& repository)
{
  // The objects are printed after the lock is released: printing takes
  // their locks, which are never taken under a repository lock.
  std::vector<std::pair<std::string, hx::smart_ptr::HoldAlive>> listed;
  std::size_t count = 0;
  {
    ReadLock lock(repository);
    count = repository.Map::size();
    for (const auto& entry : static_cast<const ObjectRepository::Map&>(repository)) {
      if (entry.second == nullptr) {
        listed.emplace_back(entry.first, hx::smart_ptr::HoldAlive());
        continue;
      }
      if (entry.second->getRootObj() != nullptr) continue;
      hx::smart_ptr::HoldAlive hold(entry.second);
      if (hold.get() != nullptr) listed.emplace_back(entry.first, hold);
    }
  }
  os << hx::tab << "ObjectRepository @0x" << static_cast<const void*>(&repository) << " with " << count
     << " objects:" << std::endl;
  os << hx::tab
     << "NAME <--> TYPE , ( connected by: count (client mask), connected to: count (client mask), synchronized "
        "with: count (client mask) "
     << std::endl;
  for (const auto& entry : listed) {
    if (entry.second.get() == nullptr) {
      os << hx::tab << entry.first << " <--> " << "The NullObject" << std::endl;
    } else {
      os << *held(entry.second);
    }
  }
  return os;
}

}  // namespace sl
