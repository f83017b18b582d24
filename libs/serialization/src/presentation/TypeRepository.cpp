#include "presentation/TypeRepository.h"

#include "presentation/IExternizable.h"
#include "presentation/ISerializable.h"
#include "presentation/MethodInfo.h"
#include "presentation/SignatureInfo.h"

#include <cstring>
#include <memory>

namespace sl {

namespace {
constexpr long cHighestBehaviour = 65;

BehaviourTraitsConstants bits(long value) { return static_cast<BehaviourTraitsConstants>(value); }
}  // namespace

TypeRepository::~TypeRepository() = default;

// The masks travel as plain numbers: "every bit" (0xFFFFFFFF) is no value
// the enumeration may hold.
constexpr long cAllBits = 0xFFFFFFFFL;

void TypeRepository::SetType(const TypeInfo* record)
{
  if (record != nullptr) setTypeWithMask(record->mXmlName, record, cAllBits);
}

void TypeRepository::SetType(const TypeInfo* record, BehaviourTraitsConstants mask)
{
  if (record != nullptr) setTypeWithMask(record->mXmlName, record, static_cast<long>(mask));
}

void TypeRepository::SetType(const std::string& name, const TypeInfo* record)
{
  setTypeWithMask(name, record, cAllBits);
}

void TypeRepository::SetType(const std::string& name, const TypeInfo* record, BehaviourTraitsConstants mask)
{
  setTypeWithMask(name, record, static_cast<long>(mask));
}

void TypeRepository::setTypeWithMask(const std::string& name, const TypeInfo* record, long mask)
{
  if (record == nullptr || record->mCreator == nullptr) return;
  Hold hold(*this);
  const long trait = record->GetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT);
  const long allowed = trait == -1 ? mask : (mask & trait);
  // Key 0 always; then each single bit of `allowed`, while the next bit is
  // not above it. A negative or very wide mask (65 and more) gives 0 only.
  std::vector<long> keys{0};
  if (allowed > 0 && allowed < cHighestBehaviour) {
    for (long bit = 1; bit <= allowed; bit <<= 1)
      if ((allowed & bit) != 0) keys.push_back(bit);
  }
  for (long key : keys) {
    const Key entry(name, bits(key));
    auto found = find(entry);
    if (found != end()) {
      found->second = record;
    } else {
      insert(std::make_pair(entry, record));
    }
  }
  InsertStaticMethods(record);
}

void TypeRepository::SetType(const std::vector<const TypeInfo*>& records)
{
  Hold hold(*this);
  for (const TypeInfo* record : records) SetType(record);
}

void TypeRepository::SetType(const std::vector<const TypeInfo*>& records, BehaviourTraitsConstants mask)
{
  Hold hold(*this);
  for (const TypeInfo* record : records) SetType(record, mask);
}

void TypeRepository::RemoveType(const TypeInfo* record)
{
  if (record == nullptr) return;
  Hold hold(*this);
  for (auto it = lower_bound(Key(record->mXmlName, bits(0)));
       it != end() && it->first.first == record->mXmlName && it->first.second <= cHighestBehaviour;) {
    if (it->second == record) {
      it = erase(it);
    } else {
      ++it;
    }
  }
  RemoveStaticMethods(record);
}

const TypeInfo* TypeRepository::GetType(const std::string& name, BehaviourTraitsConstants wanted) const
{
  Hold hold(*this);
  if (wanted == 0) return nullptr;
  const TypeInfo* result = nullptr;
  const unsigned int value = static_cast<unsigned int>(wanted);
  for (unsigned int bit = 1; bit != 0 && bit <= value; bit <<= 1) {
    if ((value & bit) == 0) continue;
    auto found = find(Key(name, bits(static_cast<long>(bit))));
    if (found == end()) return nullptr;
    if (result != nullptr && found->second != result) return nullptr;
    result = found->second;
  }
  return result;
}

const TypeInfo* TypeRepository::GetType(const std::string& name) const
{
  Hold hold(*this);
  auto found = lower_bound(Key(name, bits(0)));
  if (found == end() || found->second == nullptr || found->second->mXmlName != name) return nullptr;
  return found->second;
}

bool TypeRepository::HasType(const std::string& name) const
{
  Hold hold(*this);
  auto found = lower_bound(Key(name, bits(0)));
  return found != end() && found->first.first == name && found->first.second <= cHighestBehaviour;
}

bool TypeRepository::HasType(const std::string& name, BehaviourTraitsConstants wanted) const
{
  return GetType(name, wanted) != nullptr;
}

ISerializable* TypeRepository::Create(const std::string& typeName, BehaviourTraitsConstants behaviour,
                                      const std::string& instanceName, bool flag, const LifeCycleCfg& lifeCycle) const
{
  Hold hold(*this);
  std::string base;
  std::string appendix;
  IExternizable::splitObjectType(base, appendix, typeName);
  const TypeInfo* record = GetType(base, behaviour);
  if (record == nullptr || record->mCreator == nullptr) return nullptr;
  return record->mCreator(instanceName, behaviour, flag, lifeCycle.mShutDownDelayAfterClientDisconnectMs,
                          lifeCycle.mReTryConnectDelay);
}

ISerializable* TypeRepository::ContextAwareCreate(const std::string& typeName) const
{
  const IExternizable* current = SerializationContext::GetCurrentObject();
  const BehaviourTraitsConstants behaviour = current != nullptr ? current->getWorkBehaviour() : IS_DATA;
  const LifeCycleCfg none;
  ISerializable* created = Create(typeName, behaviour, std::string(), false, none);
  if (created == nullptr) created = Create(typeName, IS_DATA, std::string(), false, none);
  return created;
}

void TypeRepository::InsertStaticMethods(const TypeInfo* record)
{
  if (record == nullptr) return;
  Hold hold(*this);
  InsertStaticMethods(record->mBaseClass);
  for (const MethodInfo* method : record->mMethods) {
    if (method == nullptr || method->mSignature == nullptr || !method->mSignature->mIsStatic) continue;
    if (mStaticMethods.count(method->mMemberAddress) != 0) continue;
    mStaticMethods.emplace(method->mMemberAddress, std::make_pair(record->mXmlName, method));
  }
}

void TypeRepository::RemoveStaticMethods(const TypeInfo* record)
{
  if (record == nullptr) return;
  Hold hold(*this);
  for (const MethodInfo* method : record->mMethods) {
    if (method == nullptr || method->mSignature == nullptr || !method->mSignature->mIsStatic) continue;
    mStaticMethods.erase(method->mMemberAddress);
  }
}

const std::pair<std::string, const MethodInfo*>& TypeRepository::GetMethodNameHelper(const unsigned char* address,
                                                                                     int length) const
{
  static const std::pair<std::string, const MethodInfo*> gNone(std::string(), nullptr);
  unsigned char key[16] = {};
  if (address != nullptr && length > 0) std::memcpy(key, address, length < 16 ? static_cast<size_t>(length) : 16u);
  Hold hold(*this);
  auto found = mStaticMethods.find(key);
  return found != mStaticMethods.end() ? found->second : gNone;
}

}  // namespace sl
