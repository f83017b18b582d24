// A list of inquiries is written by every program that holds it: entries
// under any key, values of any text, a counter of any kind. Each input is a
// sequence of field maps (see FieldMapInput.h), handed to one observer as
// its subscription would; the list then lists its inquiries, draws numbers
// from whatever the counter holds and enters and removes what it listed.
// A crash, a sanitizer report, an exception escaping the list, a number 0
// drawn, or a listing that differs from the entries' values is a finding.
#include "FieldMapInput.h"
#include "domainmodel/ServerKeys.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveServerObj.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using application::dm::InquiriesImpl;

void exercise(InquiriesImpl& list)
{
  list.notifyChange();
  const auto listed = list.inquiryTreatments();
  // Exactly the values of the keys whose first part is "Inquiry", in key
  // order.
  std::size_t n = 0;
  for (const std::string& key : list.get()) {
    if (!InquiriesImpl::isOfType(key, "Inquiry")) continue;
    if (n >= listed.size() || listed[n] != list.get(key)) std::abort();
    ++n;
  }
  if (n != listed.size()) std::abort();
  for (int draw = 0; draw < 2; ++draw)
    if (list.getInquiryID_AndRaiseIt() == 0) std::abort();
  list.isConnectedToServer();
  for (const auto& identity : listed) {
    list.eraseFromList(application::dm::InquiryIdentity(identity));
    InquiriesImpl::entryKey(identity);
  }
  InquiriesImpl::counterKey();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  application::service::DomainObjectCreator creator;
  InquiriesImpl::registerTypes(creator);
  const SmartPtr<application::service::ObserveServerObj> observer(
      new application::service::ObserveServerObj(nullptr, nullptr, &creator, "Inquiries~fuzz"));
  for (const std::map<std::string, std::string>& value : fuzzing::fieldMapsOf(data, size)) {
    observer->onObjectOnServerFoundOrChanged(value);
    if (const SmartPtr<application::dm::ServerDO>& object = observer->object()) {
      if (auto* list = dynamic_cast<InquiriesImpl*>(object.get())) exercise(*list);
    }
  }
  if (observer->object()) observer->shutdown();
  return 0;
}
