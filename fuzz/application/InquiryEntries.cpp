// An inquiry's entries are written by every program that found it: the
// supporters, the participants with their identity keys, the description,
// chats and session links arrive as the store delivers them. Each input is
// a sequence of field maps (see FieldMapInput.h), handed to one observer as
// its subscription would; the inquiry then runs every reader, its caches
// and every lookup, with the participants it holds as arguments. Each
// value text is also read as a participant, an owner, client information
// and a session archive, as a peer's copy would receive it. A crash, a sanitizer
// report or an exception escaping the inquiry is a finding.
#include "FieldMapInput.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryClientInformation.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/inquiry/SessionArchive.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "presentation/JsonMessage.h"
#include "service/DomainObjectCreator.h"
#include "service/ObserveServerObj.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <string>

namespace {

using application::dm::Inquiry;

void askEverything(Inquiry& inquiry)
{
  inquiry.notifyChange();
  inquiry.descriptionTitle();
  inquiry.descriptionIdentity();
  inquiry.clientInformation();
  inquiry.descriptionClientCompanyName();
  inquiry.descriptionClientName();
  inquiry.descriptionClientPhone();
  inquiry.descriptionClientId();
  inquiry.companyNameIdentity();
  inquiry.id();
  inquiry.chatIdentity();
  inquiry.historyIdentity();
  inquiry.notesIdentity();
  inquiry.creationTime();
  inquiry.lastModified();
  inquiry.reasonOfCreation();
  inquiry.reasonOfCreationIsAnSupportCase();
  inquiry.reasonOfCreationIsA_SupportCaseByClient();
  inquiry.reasonOfCreationIsA_Session();
  inquiry.explicitState();
  inquiry.assignedSession();
  inquiry.isTaggedForHavingRemoteAccess();
  if (const auto archive = inquiry.sessionArchive()) archive->remoteAccessConfig()->sessionComments();
  inquiry.lastAssignedSessionTime();
  inquiry.computerIoDevicePolicyOfShowingUser();
  inquiry.sessionEndPolicyOfShowingUser();
  inquiry.assignedClient();
  inquiry.getPersistantValuesExceptIdentities();
  inquiry.password();
  inquiry.isAssigned();
  inquiry.isReserved();
  inquiry.lostAssignedSupporter();
  inquiry.hasLastAssignedSupporter();
  inquiry.wasOrIsAssigned();
  inquiry.isUnclaimed();
  for (const auto& owner : {inquiry.assignedSupporter(), inquiry.lastAssignedSupporter(), inquiry.reserver(),
                            inquiry.veryFirstSupporter()}) {
    if (!owner) continue;
    inquiry.isReservedFor(owner->accountName());
    inquiry.isReservedFor(owner->userIdentity());
    owner->isSameUser(inquiry.reserver());
    owner->displayName();
    owner->isSupporter();
  }
  const auto clients = inquiry.getClients();
  for (const auto& description : clients) {
    inquiry.find(description->userIdentity());
    inquiry.isClientOfInquiry(description->userIdentity());
    inquiry.isAvailable(description);
    clients.findExact(description);
    clients.findSimilar(description);
    description->isWithinInquiry();
    description->displayName();
  }
  clients.oldestEntry();
  clients.identities();
  inquiry.clientsWithinInquiry();
}

template <class T>
void readAs(const std::string& text)
{
  T value;
  try {
    sl::JsonMessage message;
    message.reset(text);
    value.deserialize(message);
  } catch (const std::exception&) {
    // The codec refuses what does not fit; the inquiry skips such values.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  application::service::DomainObjectCreator creator;
  creator.registerType<Inquiry>();
  const SmartPtr<application::service::ObserveServerObj> observer(
      new application::service::ObserveServerObj(nullptr, nullptr, &creator, "Inquiry~fuzz"));
  for (const std::map<std::string, std::string>& value : fuzzing::fieldMapsOf(data, size)) {
    observer->onObjectOnServerFoundOrChanged(value);
    if (const SmartPtr<application::dm::ServerDO>& object = observer->object()) {
      if (auto* inquiry = dynamic_cast<Inquiry*>(object.get())) askEverything(*inquiry);
    }
    for (const auto& [key, text] : value) {
      readAs<application::dm::ClientInInquiryDescription>(text);
      readAs<application::dm::OwnerOfInquiryDescription>(text);
      readAs<Inquiry::InquiryClientInformation>(text);
      readAs<application::dm::SessionArchive>(text);
    }
  }
  if (observer->object()) observer->shutdown();
  return 0;
}
