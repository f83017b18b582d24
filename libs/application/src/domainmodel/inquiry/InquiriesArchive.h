#pragma once
// application::dm::InquiriesArchive ("InquiriesArchive", "1.0"): a company
// account's archive of finished support cases, a server-stored object read
// once (and again after each reconnection) rather than followed. It holds
// one persistent key per archived inquiry: the inquiry's identity with
// every "~" written "{TILDE}", whose value is the entry's compact JSON text
// in a JSON message, deflated and in Base64, inside a second JSON message.
//
// Entries come from other supporters' programs. One whose outer or inner
// text does not parse, whose Base64 or deflate data is corrupt or whose
// inflated text passes the JSON message's bound is never handed out half
// read: it is skipped with one warning naming its key (never its value),
// archivedInquiry gives null and the lists leave it out. Nothing throws.
//
// All operations are synchronous and work on the local copy of the keys;
// sending changes is the server-stored object's business.
//
// Thread rule: the main thread; no locks.
#include "delegate/SmartPtr.h"
#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/Identity.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/inquiry/InquiryIdentity.h"

#include <cstddef>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace application::dm {

class InquiryArchived;

class InquiriesArchive : public NotSubscribingServerDO, public DO_Shortcuts {
public:
  static constexpr const char* cTypeName = "InquiriesArchive";
  static constexpr const char* cVersion = "1.0";

  InquiriesArchive();
  ~InquiriesArchive() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  void onCreationDone() override;
  void onShutdownBegin() override;

  // Stores the entry under the key of its identity, replacing an earlier
  // one; a null entry changes nothing.
  void syncInquiry(const SmartPtr<InquiryArchived>& entry);
  void removeInquiry(const InquiryIdentity& inquiry);
  // Null when the key is absent or its entry does not decode.
  SmartPtr<InquiryArchived> archivedInquiry(const InquiryIdentity& inquiry) const;
  // Every entry that decodes, in ascending key order.
  std::vector<SmartPtr<InquiryArchived>> inquiryArchives() const;
  // The identity field of each of inquiryArchives().
  std::deque<Identity> archivedInquiryIdentities() const;
  // Every key unescaped, without decoding an entry.
  std::deque<Identity> inquiryIdentities() const;

  // The key of an inquiry's entry.
  static std::string keyOf(const std::string& inquiry);
  // The stored form of an entry, and the entry of a stored form (null, with
  // `why` set, when it does not decode).
  static std::string encode(const InquiryArchived& entry);
  static SmartPtr<InquiryArchived> decode(const std::string& stored, std::string* why = nullptr);

private:
  SmartPtr<InquiryArchived> decodeKey(const std::string& key) const;

  // A hash of the last bad value warned about per key, so that a bad
  // entry is reported once, not at every listing.
  mutable std::map<std::string, std::size_t> mWarned;
};

}  // namespace application::dm
