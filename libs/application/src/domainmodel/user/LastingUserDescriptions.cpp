#include "domainmodel/user/LastingUserDescriptions.h"

#include <algorithm>

namespace application::dm {
namespace {

template <class Fits>
LastingUserDescription::Ptr firstThat(const std::vector<LastingUserDescription::Ptr>& list, Fits fits)
{
  const auto found = std::find_if(list.begin(), list.end(), [&](const auto& d) { return d && fits(*d); });
  return found == list.end() ? LastingUserDescription::Ptr() : *found;
}

}  // namespace

LastingUserDescriptions::Ptr LastingUserDescriptions::find(const UserIdentity& userIdentity) const
{
  return firstThat(*this, [&](const LastingUserDescription& d) { return d.userIdentity() == userIdentity; });
}

LastingUserDescriptions::Ptr LastingUserDescriptions::find(const hx::smart_ptr::SmartPtr<User>& user) const
{
  if (!user) return Ptr();
  const Ptr wanted = LastingUserDescription::createByUser(user);
  return firstThat(*this, [&](const LastingUserDescription& d) { return d.isSameUser(wanted); });
}

LastingUserDescriptions::Ptr LastingUserDescriptions::findExact(const Ptr& description) const
{
  if (!description) return Ptr();
  return firstThat(*this, [&](const LastingUserDescription& d) { return d.uuid() == description->uuid(); });
}

LastingUserDescriptions::Ptr LastingUserDescriptions::findSimilar(const Ptr& description) const
{
  return firstThat(*this, [&](const LastingUserDescription& d) { return d.isSameUser(description); });
}

std::deque<UserIdentity> LastingUserDescriptions::identities() const
{
  std::deque<UserIdentity> result;
  for (const Ptr& d : *this) result.push_back(d ? d->userIdentity() : UserIdentity());
  return result;
}

}  // namespace application::dm
