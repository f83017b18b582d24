#include "domainmodel/inquiry/InquiriesArchive.h"

#include "domainmodel/ServerKeys.h"
#include "domainmodel/inquiry/InquiryArchived.h"
#include "log/FullLog.h"
#include "presentation/JsonMessage.h"

#include <exception>
#include <functional>

namespace application::dm {

InquiriesArchive::InquiriesArchive() = default;

InquiriesArchive::~InquiriesArchive() { disconnect_all(); }

void InquiriesArchive::onCreationDone() { NotSubscribingServerDO::onCreationDone(); }

void InquiriesArchive::onShutdownBegin()
{
  disconnect_all();
  NotSubscribingServerDO::onShutdownBegin();
}

std::string InquiriesArchive::keyOf(const std::string& inquiry) { return ServerKeys::createKey(inquiry); }

std::string InquiriesArchive::encode(const InquiryArchived& entry)
{
  sl::JsonMessage message;
  entry.serialize(message);
  return compressedText(message.asCompactString());
}

SmartPtr<InquiryArchived> InquiriesArchive::decode(const std::string& stored, std::string* why)
{
  std::string json;
  if (!uncompressedText(stored, json)) {
    if (why) *why = "is no compressed value";
    return SmartPtr<InquiryArchived>();
  }
  // Filled only when the whole entry reads: a text that breaks off or
  // holds other kinds of values gives no entry at all.
  try {
    sl::JsonMessage message;
    message.reset(json);
    SmartPtr<InquiryArchived> entry(new InquiryArchived());
    entry->deserialize(message);
    return entry;
  } catch (const std::exception&) {
    if (why) *why = "holds no readable entry";
    return SmartPtr<InquiryArchived>();
  }
}

SmartPtr<InquiryArchived> InquiriesArchive::decodeKey(const std::string& key) const
{
  if (!has(key)) return SmartPtr<InquiryArchived>();
  const std::string stored = get(key);
  std::string why;
  SmartPtr<InquiryArchived> entry = decode(stored, &why);
  if (!entry) {
    const std::size_t hash = std::hash<std::string>()(stored);
    const auto warned = mWarned.find(key);
    if (warned == mWarned.end() || warned->second != hash) {
      mWarned[key] = hash;
      HX_LOG(hx::LogWarning) << getIdentity() << ": the archive entry under '" << key << "' " << why
                             << "; it is skipped";
    }
  }
  return entry;
}

void InquiriesArchive::syncInquiry(const SmartPtr<InquiryArchived>& entry)
{
  if (!entry) return;
  setPersistantKey(keyOf(entry->identity()), encode(*entry));
}

void InquiriesArchive::removeInquiry(const InquiryIdentity& inquiry) { eraseKey(keyOf(inquiry)); }

SmartPtr<InquiryArchived> InquiriesArchive::archivedInquiry(const InquiryIdentity& inquiry) const
{
  return decodeKey(keyOf(inquiry));
}

std::vector<SmartPtr<InquiryArchived>> InquiriesArchive::inquiryArchives() const
{
  std::vector<SmartPtr<InquiryArchived>> entries;
  for (const std::string& key : get()) {
    if (SmartPtr<InquiryArchived> entry = decodeKey(key)) entries.push_back(entry);
  }
  return entries;
}

std::deque<Identity> InquiriesArchive::archivedInquiryIdentities() const
{
  std::deque<Identity> identities;
  for (const SmartPtr<InquiryArchived>& entry : inquiryArchives()) identities.push_back(Identity(entry->identity()));
  return identities;
}

std::deque<Identity> InquiriesArchive::inquiryIdentities() const
{
  std::deque<Identity> identities;
  for (const std::string& key : get()) identities.push_back(Identity(ServerKeys::unescape(key)));
  return identities;
}

}  // namespace application::dm
