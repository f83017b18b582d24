#include "presentation/ISerializable.h"

#include "EnumNameTable.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <ostream>

namespace sl {

const std::string ISerializable::C_BEHAVIOUR_TRAIT HX_NAME_TABLE_INIT = "IEX_BEHAVIOUR_TRAIT";

ISerializable::~ISerializable() { addLifeCycleMark(hx::LifeCycleState(0x20000000)); }

bool ISerializable::equals(const ISerializable& other) const
{
  hx::smart_ptr::SmartPtr<XmlMessage> mine(new XmlMessage());
  hx::smart_ptr::SmartPtr<XmlMessage> theirs(new XmlMessage());
  serialize(*mine);
  other.serialize(*theirs);
  const hx::smart_ptr::SmartPtr<SerialScatterGather> a = mine->GetBinaryPackage();
  const hx::smart_ptr::SmartPtr<SerialScatterGather> b = theirs->GetBinaryPackage();
  return hx::mem::MemoryAtomList::compare(a->mXml, b->mXml) == 0 &&
         hx::mem::MemoryAtomList::compare(a->mBinary, b->mBinary) == 0;
}

std::ostream& operator<<(std::ostream& os, const ISerializable& object)
{
  hx::smart_ptr::SmartPtr<XmlMessage> message(new XmlMessage());
  object.serialize(*message);
  message->operator<<(os);
  os << std::endl;
  const hx::smart_ptr::SmartPtr<SerialScatterGather> package = message->GetBinaryPackage();
  return os << package->mBinary;
}

void ISerializable::configure(const std::string&, BehaviourTraitsConstants, bool, unsigned int, unsigned int) {}

}  // namespace sl
