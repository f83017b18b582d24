#include "domainmodel/inquiry/InquiryArchived.h"

#include "Reflection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/StoredVersion.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"
#include "service/DO_Repository.h"

namespace application::dm {

InquiryArchived::InquiryArchived() = default;

InquiryArchived::~InquiryArchived() = default;

void InquiryArchived::create(const Created& success, const Failure& failure, service::DO_Repository* repository,
                             const SmartPtr<Inquiry>& inquiry)
{
  if (!repository) {
    if (failure) failure(hx::hx_WrongParameter);
    return;
  }
  repository->createInquiryRdModelProjection(
      inquiry,
      [success, inquiry](const SmartPtr<InquiryRdModelProjection>& model) {
        const SmartPtr<InquiryArchived> entry = createArchive(model, inquiry);
        if (success) success(entry);
      },
      [failure](hx::ErrorID error) {
        if (failure) failure(error);
      });
}

SmartPtr<InquiryArchived> InquiryArchived::createArchive(const SmartPtr<InquiryRdModelProjection>& model,
                                                         const SmartPtr<Inquiry>& inquiry)
{
  SmartPtr<InquiryArchived> entry(new InquiryArchived());
  if (!inquiry) return entry;
  entry->mDescriptionClientName = inquiry->descriptionClientName();
  entry->mDescriptionClientCompanyName = inquiry->descriptionClientCompanyName();
  entry->mDescriptionClientPhone = inquiry->descriptionClientPhone();
  entry->mDescriptionClientId = inquiry->descriptionClientId();
  if (inquiry->isReserved()) {
    const Inquiry::OwnerPtr reserver = inquiry->reserver();
    entry->mDisplayNameOfReservedSupporter = reserver->logonName();
    entry->mAccountNameOfReservedSupporter = reserver->accountName();
  }
  entry->mInquiryId = inquiry->id();
  entry->mDescriptionTitle = inquiry->descriptionTitle();
  entry->mCreationTime = inquiry->creationTime();
  entry->mLastAssignedSessionEndTime = inquiry->lastAssignedSessionTime();
  entry->mIdentity = inquiry->getIdentity();
  entry->mReasonOfCreation = static_cast<std::uint32_t>(inquiry->reasonOfCreation());
  if (model) {
    entry->mAssignedChatRecords = model->assignedChatRecords();
    entry->mAssignedHistoryRecords = model->assignedHistoryRecords();
    entry->mSupportNotesRecords = model->supportNotesRecords();
    if (const SmartPtr<InquiryDescription> description = model->description())
      entry->mDescriptionContent = description->description();
    if (const SmartPtr<Inquiry> live = model->inquiry())
      entry->mPersistantValues = live->getPersistantValuesExceptIdentities();
  }
  const std::uint32_t state = inquiry->isOpen() ? 0u : (inquiry->isErased() ? Erased : Closed);
  entry->mStateBits = state | (inquiry->wasOrIsAssigned() ? WasOrIsAssigned : NeverAssigned);
  return entry;
}

void InquiryArchived::dearchive(const SmartPtr<InquiryRdModelProjection>& model) const
{
  if (!model) return;
  if (const SmartPtr<Chat> chat = model->assignedChat()) chat->setChatRecord(mAssignedChatRecords);
  if (const SmartPtr<Chat> history = model->assignedHistory()) history->setChatRecord(mAssignedHistoryRecords);
  if (const SmartPtr<Chat> notes = model->supportNotes()) notes->setChatRecord(mSupportNotesRecords);
  if (const SmartPtr<InquiryDescription> description = model->description()) {
    description->description(mDescriptionContent);
    description->updateContentToServerIfChanged();
  }
  if (const SmartPtr<Inquiry> inquiry = model->inquiry()) inquiry->setPersistantValues(mPersistantValues);
}

void InquiryArchived::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, cTypeName);
  message.WriteString(getVersion());
  message.WriteString(mIdentity);
  mCreationTime.serialize(message);
  message.WriteString(mDescriptionClientName);
  message.WriteString(mDisplayNameOfReservedSupporter);
  message.WriteString(mDescriptionTitle);
  message.WriteUnsignedInt(mInquiryId);
  message.WriteUnsignedInt(mReasonOfCreation);
  message.WriteUnsignedInt(mStateBits);
  message.WriteString(mAccountNameOfReservedSupporter);
  message.WriteString(mDescriptionClientCompanyName);
  message.WriteString(mDescriptionClientPhone);
  mAssignedChatRecords.serialize(message);
  mAssignedHistoryRecords.serialize(message);
  mSupportNotesRecords.serialize(message);
  sl::detail::writeWith(sl::RpcProperty<Values>::getStaticTypeInfo(), message, &mPersistantValues);
  message.WriteString(mDescriptionContent);
  mLastAssignedSessionEndTime.serialize(message);
}

void InquiryArchived::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string version;
  message.ReadString(version);
  message.ReadString(mIdentity);
  mCreationTime.deserialize(message);
  message.ReadString(mDescriptionClientName);
  message.ReadString(mDisplayNameOfReservedSupporter);
  message.ReadString(mDescriptionTitle);
  message.ReadUnsignedInt(mInquiryId);
  message.ReadUnsignedInt(mReasonOfCreation);
  message.ReadUnsignedInt(mStateBits);
  message.ReadString(mAccountNameOfReservedSupporter);
  message.ReadString(mDescriptionClientCompanyName);
  message.ReadString(mDescriptionClientPhone);
  mAssignedChatRecords.deserialize(message);
  mAssignedHistoryRecords.deserialize(message);
  mSupportNotesRecords.deserialize(message);
  sl::detail::readWith(sl::RpcProperty<Values>::getStaticTypeInfo(), &mPersistantValues, message);
  message.ReadString(mDescriptionContent);
  if (StoredVersion(version).carries(cVersion)) mLastAssignedSessionEndTime.deserialize(message);
}

}  // namespace application::dm
