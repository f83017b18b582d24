#pragma once
// application::dm::ClientInInquiryDescriptions: the participants of an
// inquiry in order (the inquiry's client cache is in ascending byte order
// of the participants' keys), with the lookups that the record, the
// session and the read models ask. Every lookup returns the first match in
// list order, or null; null entries never match.
//
// A plain value; used by one thread at a time, no lock.
#include "delegate/SmartPtr.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/user/UserIdentity.h"

#include <deque>
#include <vector>

namespace application::dm {

class User;

class ClientInInquiryDescriptions : public std::vector<SmartPtr<ClientInInquiryDescription>> {
public:
  using Entry = SmartPtr<ClientInInquiryDescription>;

  ClientInInquiryDescriptions() = default;
  explicit ClientInInquiryDescriptions(const std::vector<Entry>& entries) : std::vector<Entry>(entries) {}

  // The user identity's text equals the given one, byte for byte.
  Entry find(const UserIdentity& identity) const;
  // LastingUserDescription::isSameUser with the user.
  Entry find(const SmartPtr<User>& user) const;
  // The same UUID text.
  Entry findExact(const Entry& description) const;
  // The same user (isSameUser of the lasting descriptions), under any UUID.
  Entry findSimilar(const Entry& description) const;
  bool contains(const UserIdentity& identity) const { return bool(find(identity)); }

  // The one that joined earlier; the second when the times are equal; a
  // null one gives the other.
  static Entry selectOlder(const Entry& first, const Entry& second);
  // The earliest join time, the last of several equal ones; null when
  // empty. Leave reasons and availability play no part.
  Entry oldestEntry() const;
  // The user identity of every entry in order, repeats and leavers too.
  std::deque<UserIdentity> identities() const;
};

}  // namespace application::dm
