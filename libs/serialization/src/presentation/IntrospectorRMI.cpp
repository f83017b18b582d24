#include "presentation/IntrospectorRMI.h"

#include "presentation/AddressLabel.h"
#include "presentation/SerializationContext.h"
#include "delegate/HoldAlive.h"
#include "manager/MakeMSVCLikeFuncAndLine.h"
#include "threading/ReaderWriterHolds.h"
#include "time/LayerTimer.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace sl::presentation {

namespace {

using hx::threading::ReadHold;
using hx::threading::WriteHold;

const std::string& introspectorCppName()
{
  return IntrospectorRMI::getStaticTypeInfo()->GetCppName();
}

const std::string& entryCppName()
{
  return SerializableObjectInfo::getStaticTypeInfo()->GetCppName();
}

IExternizable* asObject(const hx::smart_ptr::HoldAlive& hold)
{
  return static_cast<IExternizable*>(static_cast<ISerializable*>(hold.get()));
}

}  // namespace

// ---- the reflected object -----------------------------------------------------------

const std::string IntrospectorRMI::IntrospectorSingletonInstanceName = "IntrospectorRMI";

IntrospectorRMI::IntrospectorRMI() : IExternizable(IntrospectorSingletonInstanceName) {}

IntrospectorRMI::~IntrospectorRMI() { mObjectRepository.Clear(); }

void IntrospectorRMI::reflectClass(ClassRecipe<IntrospectorRMI>& recipe)
{
  TypeInfo* record = recipe.record();
  record->mAnnotations[TypeInfo::cDeclarationPath] = "libs/serialization/src/presentation/IntrospectorRMI";
  record->mAnnotations[TypeInfo::cDeclarationLine] = "92";
  recipe.behaviour(IS_INTERFACE);
  recipe.method("SetUpdatePeriodRequest", METHOD_REQUEST, &IntrospectorRMI::SetUpdatePeriodRequest);
  recipe.method("OnSetUpdatePeriodEvent", METHOD_EVENT, &IntrospectorRMI::OnSetUpdatePeriodEvent);
  recipe.property("mObjectRepository", &IntrospectorRMI::mObjectRepository);
  recipe.property("mUpdatePeriod", &IntrospectorRMI::mUpdatePeriod);
  recipe.staticProperty("IntrospectorSingletonInstanceName", &IntrospectorSingletonInstanceName);
}

void IntrospectorRMI::SetUpdatePeriodRequest(unsigned period)
{
  if (period == 0) period = 1;
  allInvoke(AddressLabel(), &IntrospectorRMI::OnSetUpdatePeriodEvent, period);
}

void IntrospectorRMI::OnSetUpdatePeriodEvent(unsigned period) { mUpdatePeriod = period; }

// ---- the server -----------------------------------------------------------------------

IntrospectorServer::IntrospectorServer()
{
  // Settles the work behaviour from the record before the server registers it.
  (void)getWorkBehaviour();
}

IntrospectorServer::~IntrospectorServer()
{
  disconnect_all();
  stopRefreshTimer();
  WriteHold lock(static_cast<const ObjectRepository&>(*this));
  mActive = false;
}

int IntrospectorServer::refreshTicks(std::uint32_t period, std::uint32_t resolutionQs)
{
  // In 64 bits: a period from 42950 on would wrap a 32-bit product to a
  // few ticks.
  const std::uint64_t resolution = std::max<std::uint32_t>(resolutionQs, 1u);
  const std::uint64_t ticks = static_cast<std::uint64_t>(period) * 100000u / resolution;
  return static_cast<int>(std::clamp<std::uint64_t>(ticks, 1u, static_cast<std::uint64_t>(INT_MAX)));
}

void IntrospectorServer::startRefreshTimer(const std::string& name)
{
  hx::time::LayerTimer* timer = hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  if (timer == nullptr) return;
  mRefreshTimer = timer->SetTimer(hx::time::LayerTimer::QUEUE_NORMAL, 0, &IntrospectorServer::PeriodicRefreshProperties,
                                  this, refreshTicks(mUpdatePeriod, timer->resolutionQs()), nullptr, name);
}

void IntrospectorServer::stopRefreshTimer()
{
  unsigned handle = hx::time::LayerTimer::INVALID_HANDLE;
  {
    WriteHold lock(static_cast<const ObjectRepository&>(*this));
    std::swap(handle, mRefreshTimer);
  }
  if (handle == hx::time::LayerTimer::INVALID_HANDLE) return;
  if (hx::time::LayerTimer* timer = hx::time::LayerTimer::GetSingletonPtr()) timer->KillTimer(handle);
}

std::string IntrospectorServer::registeredName(const IExternizable* object) const
{
  for (auto entry = ObjectRepository::begin(); entry != ObjectRepository::end(); ++entry) {
    if (entry->second != object) continue;
    std::string location;
    std::string name;
    AddressLabel::SplitPath(location, name, entry->first);
    return name;
  }
  return std::string();
}

SerializableObjectInfo* IntrospectorServer::GetOwnerDescr(const IExternizable* object)
{
  if (object == nullptr) return nullptr;
  WriteHold lock(static_cast<const ObjectRepository&>(*this));
  if (const IExternizable* root = object->getRootObj()) {
    const std::string rootName = registeredName(root);
    if (!rootName.empty()) {
      if (SmartPtr<SerializableObjectInfo> owner = mObjectRepository.Find(rootName)) return owner.get();
    }
  }
  return &mObjectRepository;
}

bool IntrospectorServer::assignObject(IExternizable* object)
{
  if (!ObjectRepository::assignObject(object)) return false;
  {
    ReadHold lock(static_cast<const ObjectRepository&>(*this));
    if (!mActive) return true;
  }
  if (object == static_cast<IExternizable*>(this) || object->isOwnedByType(entryCppName())) return true;
  // Registrations made while this server builds an entry or writes its own
  // state are its own entries: the tree never describes them.
  if (SerializationContext::GetSerializationContext().hasObjectInParentContextStack(this) != -1) return true;
  SmartPtr<SerializableObjectInfo> entry;
  {
    CurrentObjectScope current(this);
    entry = SerializableObjectInfo::Create(object);
  }
  WriteHold lock(static_cast<const ObjectRepository&>(*this));
  // A rename or removal that ran while the entry was built is followed
  // here: the entry goes in under the name held now, or not at all.
  const std::string name = registeredName(object);
  if (!mActive || name.empty()) return true;
  if (SerializableObjectInfo* owner = GetOwnerDescr(object)) owner->AddInstance(name, entry);
  return true;
}

IExternizable* IntrospectorServer::removeObject(hx::smart_ptr::HoldAlive& hold, const std::string& name)
{
  WriteHold lock(static_cast<const ObjectRepository&>(*this));
  if (!mActive) return ObjectRepository::removeObject(hold, name);
  hx::smart_ptr::HoldAlive own;
  IExternizable* object = getIExternizableInstance(own, name);
  if (object == nullptr) return nullptr;
  // Entries and what they carry are never described, so their going
  // changes nothing in the tree.
  if (!object->isOwnedByType(entryCppName())) {
    if (SerializableObjectInfo* owner = GetOwnerDescr(object)) owner->RemoveInstance(registeredName(object));
  }
  return ObjectRepository::removeObject(hold, name);
}

bool IntrospectorServer::renameObject(const std::string& oldName, const std::string& newName,
                                      const IExternizable* object)
{
  WriteHold lock(static_cast<const ObjectRepository&>(*this));
  const bool renamed = ObjectRepository::renameObject(oldName, newName, const_cast<IExternizable*>(object));
  if (!renamed || !mActive) return renamed;
  hx::smart_ptr::HoldAlive own;
  IExternizable* found = getIExternizableInstance(own, newName);
  if (found != nullptr && !found->isOwnedByType(entryCppName())) {
    if (SerializableObjectInfo* owner = GetOwnerDescr(found)) owner->RenameInstance(oldName, newName);
  }
  return renamed;
}

void IntrospectorServer::onClientsChangingSubscribtion(bool hasClientRoots)
{
  if (!hasClientRoots) {
    stopRefreshTimer();
    WriteHold lock(static_cast<const ObjectRepository&>(*this));
    mObjectRepository.Clear();
    mActive = false;
    return;
  }
  // Active first, so that an object registered while the tree is built
  // gets its entry through assignObject; one the snapshot also holds keeps
  // the first entry under its name.
  std::vector<hx::smart_ptr::HoldAlive> topLevel;
  {
    WriteHold lock(static_cast<const ObjectRepository&>(*this));
    mActive = true;
    for (auto entry = ObjectRepository::begin(); entry != ObjectRepository::end(); ++entry) {
      IExternizable* object = entry->second;
      if (object == nullptr || object->getRootObj() != nullptr) continue;
      const TypeInfo* record = object->getTypeInfo();
      if (record == nullptr || record->GetCppName() == introspectorCppName()) continue;
      if (object->isOwnedByType(entryCppName())) continue;
      hx::smart_ptr::HoldAlive keep(object);
      if (keep.get() != nullptr) topLevel.push_back(keep);
    }
  }
  std::vector<std::pair<IExternizable*, SmartPtr<SerializableObjectInfo>>> built;
  {
    CurrentObjectScope current(this);
    for (const hx::smart_ptr::HoldAlive& keep : topLevel)
      built.emplace_back(asObject(keep), SerializableObjectInfo::Create(asObject(keep)));
  }
  WriteHold lock(static_cast<const ObjectRepository&>(*this));
  if (!mActive) return;
  for (auto& [object, entry] : built) {
    const std::string name = registeredName(object);
    if (!name.empty()) mObjectRepository.AddInstance(name, entry);
  }
  if (mRefreshTimer == hx::time::LayerTimer::INVALID_HANDLE)
    startRefreshTimer(MakeMSVCLikeFuncAndLine(
        "virtual void sl::presentation::IntrospectorServer::onClientsChangingSubscribtion(bool)", 217));
}

void IntrospectorServer::OnSetUpdatePeriodEvent(unsigned period)
{
  {
    WriteHold lock(static_cast<const ObjectRepository&>(*this));
    const std::uint32_t old = mUpdatePeriod;
    IntrospectorRMI::OnSetUpdatePeriodEvent(period);
    if (old == period) return;
  }
  stopRefreshTimer();
  WriteHold lock(static_cast<const ObjectRepository&>(*this));
  if (mRefreshTimer == hx::time::LayerTimer::INVALID_HANDLE)
    startRefreshTimer(MakeMSVCLikeFuncAndLine(
        "virtual void sl::presentation::IntrospectorServer::OnSetUpdatePeriodEvent(unsigned int)", 110));
}

void IntrospectorServer::PeriodicRefreshProperties(void* context, const std::uint64_t&)
{
  auto* server = static_cast<IntrospectorServer*>(context);
  WriteHold lock(static_cast<const ObjectRepository&>(*server));
  server->mObjectRepository.SendUpdate();
}

bool IntrospectorServer::equals(const ObjectRepository& other) const
{
  if (size() != other.size()) return false;
  auto theirs = other.begin();
  for (auto mine = begin(); mine != end(); ++mine, ++theirs) {
    if (mine->second == nullptr) continue;
    if (mine->second->isOwnedByType(introspectorCppName())) continue;
    if (theirs->second == nullptr || !mine->second->ISerializable::equals(*theirs->second)) return false;
  }
  return true;
}

}  // namespace sl::presentation
