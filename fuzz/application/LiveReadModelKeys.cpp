// A live read model follows an inquiry whose keys any program may write.
// Each input is a sequence of field maps (see FieldMapInput.h) handed to
// the inquiry as the store delivers them; after each map every find the
// model started is answered, by the input's next byte, with an object of
// the asked kind under the asked address or with a failure, in the order
// asked or the reverse, and the model is asked everything. A crash, a
// sanitizer report or an exception escaping the model is a finding.
#include "FieldMapInput.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"
#include "support/HeldBackRepository.h"
#include "support/MainThreadQueue.h"
#include "support/UserKinds.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace {

using namespace application;
using application::testing::HeldBackRepository;

template <class T>
SmartPtr<dm::DomainObject> published(const std::string& address)
{
  SmartPtr<T> object(new T());
  object->setForeign(true);
  object->setObjAddr(address);
  return SmartPtr<dm::DomainObject>(object.get());
}

SmartPtr<dm::DomainObject> objectFor(const HeldBackRepository::Find& find, std::uint8_t choice)
{
  if (find.kind == "chat") {
    SmartPtr<testing::ScriptedChat> chat(new testing::ScriptedChat());
    chat->setIdentity(find.what);
    return SmartPtr<dm::DomainObject>(chat.get());
  }
  if (find.kind == "session") return published<testing::ScriptedSession>(find.what);
  if (find.kind == "server") {
    SmartPtr<dm::InquiryDescription> description(new dm::InquiryDescription());
    description->setIdentity(find.what);
    return SmartPtr<dm::DomainObject>(description.get());
  }
  return (choice & 4) ? published<dm::LoggedOnUser>(find.what) : published<testing::SupporterKind>(find.what);
}

void askEverything(const dm::InquiryRdModelProjectionActive& model)
{
  const SmartPtr<dm::User> user(model.assignedClient().get());
  const SmartPtr<dm::Supporter> supporter = model.assignedSupporter();
  model.identity();
  model.inquiryId();
  model.inquiryCanBeLookedAtByUser(user);
  model.hasAssignedClient();
  model.assignedClientIdentity();
  model.isAssignedClient(model.assignedClient());
  model.isClientOfInquiry(user);
  model.assignedSupporterDisplayName();
  model.isAssignedSupporter(supporter);
  model.isAssignedSupporterIdentity(supporter);
  model.hasLastAssignedSupporter();
  model.isReservedSupporter(supporter);
  model.displayNameOfReservedSupporter();
  model.accountNameOfReservedSupporter();
  model.assignedSessionIdentity();
  model.assignedChatRecords();
  model.supportNotesRecords();
  model.isMySelfInteresstedInChat(user);
  model.inquiryDescriptionIdentity();
  model.descriptionContent();
  model.companyNameIdentity();
  model.isNew();
  model.isUnclaimed();
  model.lostAssignedSupporter();
  model.isConnectedToServer();
  model.isFinished();
  model.isErased();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  application::testing::MainThreadQueue main;
  ::service::ServiceRepository services;
  {
    HeldBackRepository facade(&services);
    const SmartPtr<dm::Inquiry> inquiry(new dm::Inquiry());
    inquiry->setIdentity("Inquiry~fuzz");
    inquiry->lastAssignedSessionTime(dm::DateTime(1690000000, 0));
    const SmartPtr<dm::InquiryRdModelProjectionActive> model =
        facade.createLocal_w_Name<dm::InquiryRdModelProjectionActive>("InquiryRdModelProjection~fuzz", inquiry);
    std::size_t next = 0;
    for (const std::map<std::string, std::string>& values : fuzzing::fieldMapsOf(data, size)) {
      inquiry->combine(values, "1.0");
      inquiry->notifyChange();
      main.drain();
      const std::uint8_t choice = size ? data[next++ % size] : 0;
      while (!facade.held.empty()) {
        const HeldBackRepository::Find find = (choice & 1) ? facade.held.back() : facade.held.front();
        if (choice & 1)
          facade.held.pop_back();
        else
          facade.held.erase(facade.held.begin());
        if (choice & 2) {
          if (find.success) find.success(objectFor(find, choice));
        } else if (find.failure) {
          find.failure(hx::hx_WrongName);
        }
        main.drain();
      }
      if (model) askEverything(*model);
    }
    if (model) model->onShutdownBegin();
    inquiry->onShutdownBegin();
    main.drain();
  }
  main.drain();
  return 0;
}
