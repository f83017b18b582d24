#include "domainmodel/session/SessionName.h"

#include "domainmodel/inquiry/Inquiry.h"

namespace application::dm {

SessionName::~SessionName()
{
  disconnect_all();
}

void SessionName::onShutdownBegin()
{
  disconnect_all();
  ServerDO::onShutdownBegin();
}

void SessionName::set(const SmartPtr<Inquiry>& inquiry)
{
  if (!inquiry) return;
  setExpiringKey(Key_Inquiry, inquiry->getIdentity());
}

InquiryIdentity SessionName::inquiryIdentity() const
{
  if (!hasInquiryName()) return InquiryIdentity();
  return InquiryIdentity(get(Key_Inquiry));
}

SessionNameIdentity SessionName::sessionNameIdentity() const
{
  return SessionNameIdentity(getIdentity());
}

bool SessionName::hasInquiryName() const
{
  for (const std::string& key : get())
    if (key == Key_Inquiry) return true;
  return false;
}

}  // namespace application::dm
