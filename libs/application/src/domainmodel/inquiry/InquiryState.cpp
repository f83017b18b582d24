// Whether an inquiry is open, closed or erased: the persistent key
// "ExplicitState", an absent key reading as open.
#include "domainmodel/inquiry/Inquiry.h"

namespace application::dm {

namespace {
// The one form every program reads: the number as the one element of a
// JSON message.
std::int32_t asNumber(ExplicitInquiryState state) { return static_cast<std::int32_t>(state); }
}  // namespace

void Inquiry::close()
{
  if (!isOpen()) return;
  unassignSupporter();
  unreserveSupporter();
  writeValue(cExplicitStateKey, asNumber(InquiryClosed));
  writeLastModified();
}

void Inquiry::reOpen()
{
  writeValue(cExplicitStateKey, asNumber(InquiryOpen));
  writeLastModified();
}

void Inquiry::erase()
{
  if (isErased()) return;
  writeValue(cExplicitStateKey, asNumber(InquiryErased));
  writeLastModified();
}

bool Inquiry::isOpen() const { return !has(cExplicitStateKey) || explicitState() == InquiryOpen; }

bool Inquiry::isErased() const { return has(cExplicitStateKey) && explicitState() == InquiryErased; }

}  // namespace application::dm
