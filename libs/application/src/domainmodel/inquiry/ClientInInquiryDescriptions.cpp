#include "domainmodel/inquiry/ClientInInquiryDescriptions.h"

#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/User.h"

namespace application::dm {

namespace {
template <class Match>
ClientInInquiryDescriptions::Entry firstWhere(const ClientInInquiryDescriptions& list, const Match& match)
{
  for (const auto& entry : list)
    if (entry && match(*entry)) return entry;
  return ClientInInquiryDescriptions::Entry();
}
}  // namespace

ClientInInquiryDescriptions::Entry ClientInInquiryDescriptions::find(const UserIdentity& identity) const
{
  const std::string& text = identity;
  return firstWhere(*this, [&](const ClientInInquiryDescription& entry) {
    return static_cast<const std::string&>(entry.lastingUserDescription()->userIdentity()) == text;
  });
}

ClientInInquiryDescriptions::Entry ClientInInquiryDescriptions::find(const SmartPtr<User>& user) const
{
  if (!user) return Entry();
  return firstWhere(*this, [&](const ClientInInquiryDescription& entry) { return entry.isSameUser(user); });
}

ClientInInquiryDescriptions::Entry ClientInInquiryDescriptions::findExact(const Entry& description) const
{
  if (!description) return Entry();
  const std::string& uuid = description->uuid();
  return firstWhere(*this, [&](const ClientInInquiryDescription& entry) {
    return static_cast<const std::string&>(entry.uuid()) == uuid;
  });
}

ClientInInquiryDescriptions::Entry ClientInInquiryDescriptions::findSimilar(const Entry& description) const
{
  if (!description) return Entry();
  return firstWhere(*this, [&](const ClientInInquiryDescription& entry) {
    return entry.lastingUserDescription()->isSameUser(description->lastingUserDescription());
  });
}

ClientInInquiryDescriptions::Entry ClientInInquiryDescriptions::selectOlder(const Entry& first, const Entry& second)
{
  if (!first) return second;
  if (!second) return first;
  return first->initialJoinDateTime() < second->initialJoinDateTime() ? first : second;
}

ClientInInquiryDescriptions::Entry ClientInInquiryDescriptions::oldestEntry() const
{
  Entry oldest;
  for (const auto& entry : *this) oldest = selectOlder(oldest, entry);
  return oldest;
}

std::deque<UserIdentity> ClientInInquiryDescriptions::identities() const
{
  std::deque<UserIdentity> identities;
  for (const auto& entry : *this)
    if (entry) identities.push_back(entry->userIdentity());
  return identities;
}

}  // namespace application::dm
