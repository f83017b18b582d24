#include "domainmodel/Configuration.h"

#include "domainmodel/inquiry/InquiryAbstractValue.h"

namespace application::dm {

Configuration::~Configuration() = default;

void Configuration::onCreationDone() { DomainObjectTraits<LocalObject>::onCreationDone(); }

void Configuration::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalObject>::onShutdownBegin();
}

UUID Configuration::saveInquiryAbstract(const SmartPtr<InquiryAbstractValue>& summary)
{
  return saveInquiryAbstractJson(InquiryAbstractValue::asJson(summary));
}

SmartPtr<InquiryAbstractValue> Configuration::loadInquiryAbstract(const UUID& id) const
{
  return InquiryAbstractValue::createFromJson(loadInquiryAbstractJson(id));
}

}  // namespace application::dm
