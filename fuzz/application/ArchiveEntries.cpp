// Archive entries are written by other supporters' programs. Each input is
// taken three ways: as the whole stored text of an entry (outer JSON,
// Base64, deflate, inner JSON), as the inner text inside a well-formed
// outer layer, and as one key of an archive whose listings decode every
// entry. A decoded entry is asked everything through the archived read
// model. A crash, a sanitizer report, an exception escaping the archive or
// an allocation past the message's bound is a finding.
#include "domainmodel/inquiry/InquiriesArchive.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionArchive.h"
#include "mem/MemoryAtomList.h"
#include "presentation/JsonMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using application::dm::InquiriesArchive;
using application::dm::InquiryArchived;

std::string storedAround(const std::string& inner)
{
  hx::mem::MemoryAtomList block;
  block.push_back(inner.data(), static_cast<unsigned>(inner.size()));
  sl::JsonMessage message;
  message.WriteBinary(block);
  return message.asCompactString();
}

void askEverything(const SmartPtr<InquiryArchived>& entry)
{
  if (!entry) return;
  const SmartPtr<application::dm::InquiryRdModelProjectionArchive> model(
      new application::dm::InquiryRdModelProjectionArchive());
  model->set(entry);
  model->identity();
  model->inquiryId();
  model->reasonOfCreationIsAnSupportCase();
  model->reasonOfCreationIsA_Session();
  model->descriptionContent();
  model->descriptionTitle();
  model->creationTime().toISO8601_w_MS();
  model->lastAssignedSessionEndTime().toISO8601_w_MS();
  model->assignedChatRecords();
  model->assignedHistoryRecords();
  model->supportNotesRecords();
  model->isNew();
  model->isReserved();
  model->isFinished();
  model->isErased();
  model->inquiryCanBeLookedAtByUser(SmartPtr<application::dm::User>());
  InquiriesArchive::encode(*entry);
  model->onShutdownBegin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  askEverything(InquiriesArchive::decode(text));
  askEverything(InquiriesArchive::decode(storedAround(text)));
  const SmartPtr<InquiriesArchive> archive(new InquiriesArchive());
  archive->setIdentity("InquiriesArchive~fuzz");
  archive->setPersistantKey("Inquiry{TILDE}a", text);
  archive->setPersistantKey("Inquiry{TILDE}b", storedAround(text));
  for (const SmartPtr<InquiryArchived>& entry : archive->inquiryArchives()) askEverything(entry);
  archive->archivedInquiryIdentities();
  archive->inquiryIdentities();
  archive->archivedInquiry(application::dm::InquiryIdentity("a"));
  archive->onShutdownBegin();
  return 0;
}
