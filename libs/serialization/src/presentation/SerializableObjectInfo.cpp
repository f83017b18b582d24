#include "presentation/SerializableObjectInfo.h"

#include "presentation/SerializableTypeInfo.h"

#include <utility>

namespace sl {

const unsigned SerializableObjectInfo::cInCalls = 0;
const unsigned SerializableObjectInfo::cInXmlSize = 1;
const unsigned SerializableObjectInfo::cInBinarySize = 2;
const unsigned SerializableObjectInfo::cOutCalls = 3;
const unsigned SerializableObjectInfo::cOutXmlSize = 4;
const unsigned SerializableObjectInfo::cOutBinarySize = 5;

SerializableObjectInfo::SerializableObjectInfo() = default;

SerializableObjectInfo::SerializableObjectInfo(IExternizable* object)
{
  if (object == nullptr) return;
  CurrentObjectScope current(this);
  mTypeDescr = SerializablePropertyInfo::Create(object);
  // The object's lock is held only while its owned objects are listed:
  // an owned object renaming itself holds its own lock and then reads its
  // owner's, so holding the owner's across the children's entries could
  // wait for each other.
  std::vector<std::pair<std::string, hx::smart_ptr::HoldAlive>> owned;
  {
    hx::threading::WriteHold hold(*object);
    for (IExternizable* child : object->getChildren()) {
      hx::smart_ptr::HoldAlive keep(child);
      if (keep.get() != nullptr) owned.emplace_back(child->getInstanceName(), keep);
    }
  }
  for (auto& [name, keep] : owned) {
    auto* child = static_cast<IExternizable*>(static_cast<ISerializable*>(keep.get()));
    AddInstance(name, Create(child));
  }
}

SerializableObjectInfo::~SerializableObjectInfo() = default;

void SerializableObjectInfo::reflectClass(ClassRecipe<SerializableObjectInfo>& recipe)
{
  TypeInfo* record = recipe.record();
  record->mAnnotations[TypeInfo::cDeclarationPath] = "libs/serialization/src/presentation/SerializableObjectInfo";
  record->mAnnotations[TypeInfo::cDeclarationLine] = "126";
  recipe.behaviour(IS_SYSTEM);
  recipe.method("AddInstance", METHOD_EVENT, &SerializableObjectInfo::AddInstance);
  recipe.method("RenameInstance", METHOD_EVENT, &SerializableObjectInfo::RenameInstance);
  recipe.method("RemoveInstance", METHOD_EVENT, &SerializableObjectInfo::RemoveInstance);
  recipe.method("UpdateFooStatistik", METHOD_EVENT, &SerializableObjectInfo::UpdateFooStatistik);
  recipe.method("UpdateXmlContent", METHOD_EVENT, &SerializableObjectInfo::UpdateXmlContent);
  recipe.staticProperty("cInCalls", &cInCalls);
  recipe.staticProperty("cInXmlSize", &cInXmlSize);
  recipe.staticProperty("cInBinarySize", &cInBinarySize);
  recipe.staticProperty("cOutCalls", &cOutCalls);
  recipe.staticProperty("cOutXmlSize", &cOutXmlSize);
  recipe.staticProperty("cOutBinarySize", &cOutBinarySize);
  recipe.property("mTypeDescr", &SerializableObjectInfo::mTypeDescr);
  recipe.property("mChilds", &SerializableObjectInfo::mChilds);
  recipe.property("mFooStatistic", &SerializableObjectInfo::mFooStatistic);
}

SmartPtr<SerializableObjectInfo> SerializableObjectInfo::Create(IExternizable* object)
{
  SmartPtr<SerializableObjectInfo> entry;
  {
    RPC_ServerContext noServer(SmartPtr<RPC_Server>(), true);
    entry = new SerializableObjectInfo(object);
  }
  entry->registerAs(entry->getInstanceName());
  return entry;
}

void SerializableObjectInfo::AddInstance(const std::string& name, SmartPtr<SerializableObjectInfo> entry)
{
  mChilds.emplace(name, entry);
  remoteInvoke(AddressLabel(), &SerializableObjectInfo::AddInstance, name, entry);
}

void SerializableObjectInfo::RenameInstance(const std::string& oldName, const std::string& newName)
{
  auto found = mChilds.find(oldName);
  if (found != mChilds.end() && oldName != newName) {
    SmartPtr<SerializableObjectInfo> moved = std::move(found->second);
    mChilds.erase(found);
    mChilds[newName] = std::move(moved);
  }
  remoteInvoke(AddressLabel(), &SerializableObjectInfo::RenameInstance, oldName, newName);
}

void SerializableObjectInfo::RemoveInstance(const std::string& name)
{
  SmartPtr<SerializableObjectInfo> dropped;
  auto found = mChilds.find(name);
  if (found != mChilds.end()) {
    dropped = std::move(found->second);
    mChilds.erase(found);
  }
  remoteInvoke(AddressLabel(), &SerializableObjectInfo::RemoveInstance, name);
}

void SerializableObjectInfo::UpdateFooStatistik(const Statistics&) {}

void SerializableObjectInfo::UpdateXmlContent(const std::string&) {}

SmartPtr<SerializableObjectInfo> SerializableObjectInfo::Find(const std::string& name) const
{
  auto found = mChilds.find(name);
  if (found != mChilds.end()) return found->second;
  for (const auto& [key, child] : mChilds) {
    if (!child) continue;
    SmartPtr<SerializableObjectInfo> deeper = child->Find(name);
    if (deeper) return deeper;
  }
  return SmartPtr<SerializableObjectInfo>();
}

void SerializableObjectInfo::SendUpdate() const
{
  for (const auto& [key, child] : mChilds)
    if (child) child->SendUpdate();
}

void SerializableObjectInfo::Clear()
{
  // Moved out first: dropping entries may come back into this tree (an
  // entry registered on a server leaves it on destruction).
  Children children;
  children.swap(mChilds);
  mFooStatistic.clear();
  mTypeDescr.reset();
}

}  // namespace sl
