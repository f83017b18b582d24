#include "presentation/IProperty.h"

#include "presentation/CreateTypeLock.h"
#include "presentation/MessageScopes.h"
#include "presentation/PropertyInfo.h"
#include "presentation/SerializationContext.h"
#include "presentation/StaticPropertyHold.h"

namespace sl {

namespace {

int receivingChannel() { return SerializationContext::GetSerializationContext().GetCurrentChannel(); }

bool skipped(const TypeInfo* type)
{
  if ((type->mTypeTraits & TypeInfo::IS_CONST) != 0) return true;
  if ((type->mTypeTraits & TypeInfo::IS_POINTER) != 0 && !type->mNestedTypes.empty()) {
    const TypeInfo* nested = type->mNestedTypes.front();
    if (nested != nullptr && (nested->mTypeTraits & TypeInfo::IS_CONST) != 0) return true;
  }
  return false;
}

// Walks the record's base chain first. `object` is the start of the
// record's class inside the most derived object, so a base's properties are
// found at the base's offset.
template <class Visit>
void forEachProperty(const TypeInfo* record, char* object, Visit visit)
{
  if (record == nullptr) return;
  if (record->mBaseClass != nullptr) forEachProperty(record->mBaseClass, object + record->mBaseOffset, visit);
  for (const PropertyInfo* property : record->mProperties) {
    const TypeInfo* type = property->mType;
    if (type == nullptr || skipped(type)) continue;
    char* address = (type->mTypeTraits & TypeInfo::IS_STATIC) != 0 ? reinterpret_cast<char*>(property->mOffset)
                                                                    : object + property->mOffset;
    visit(type, address);
  }
}

}  // namespace

IProperty::IProperty() : mSourceConnector(receivingChannel()) { addLifeCycleMark(hx::LifeCycleState(0x2000)); }

IProperty::IProperty(const IProperty& other) : ISerializable(other), mSourceConnector(receivingChannel())
{
  addLifeCycleMark(hx::LifeCycleState(0x800));
}

IProperty::~IProperty() { addLifeCycleMark(hx::LifeCycleState(0x8000 | 0x2000000)); }

const TypeInfo* IProperty::getTypeInfo() const
{
  if (mTypeInfo == nullptr) mTypeInfo = initTypeInfo();
  return mTypeInfo;
}

const TypeInfo* IProperty::initTypeInfo() const
{
  // Built outside the hold: building takes the lock for writing.
  getStaticTypeInfo();
  detail::CreateReadHold hold;
  return getStaticTypeInfo();
}

void IProperty::configure(const std::string&, BehaviourTraitsConstants, bool, unsigned int, unsigned int) {}

void IProperty::serialize(Message& message) const
{
  const TypeInfo* record = getTypeInfo();
  WriteComplexTypeScope scope(message, record->GetXmlName_c_str());
  rawSerialize(message, record, 0);
}

ISerializable* IProperty::deserialize(Message& message)
{
  ReadComplexTypeScope scope(message);
  rawDeserialize(this, message, getTypeInfo());
  return this;
}

void IProperty::rawSerialize(Message& message, const TypeInfo* record, int) const
{
  char* object = static_cast<char*>(const_cast<void*>(dynamic_cast<const void*>(this)));
  forEachProperty(record, object, [&](const TypeInfo* type, char* address) {
    if (type->mSerialize == nullptr) return;
    const StaticPropertyHold hold(type);
    type->mSerialize(message, address);
  });
}

IProperty* IProperty::rawDeserialize(IProperty* object, Message& message, const TypeInfo* record)
{
  if (object == nullptr) return nullptr;
  char* start = static_cast<char*>(dynamic_cast<void*>(object));
  forEachProperty(record, start, [&](const TypeInfo* type, char* address) {
    if (type->mDeserialize == nullptr) return;
    const StaticPropertyHold hold(type);
    type->mDeserialize(address, message);
  });
  return object;
}

void IProperty::onFinishReflectionSetup(TypeInfo* record)
{
  const long value = record->GetCustomTrait(C_BEHAVIOUR_TRAIT);
  record->SetCustomTrait(C_BEHAVIOUR_TRAIT, value == -1 ? 64ul : static_cast<unsigned long>(value) | 64ul);
  ISerializable::onFinishReflectionSetup(record);
}

}  // namespace sl
