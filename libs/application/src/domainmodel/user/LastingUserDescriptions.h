#pragma once
// application::dm::LastingUserDescriptions: the remembered participants of
// a session or an inquiry, in the order they were appended; every look-up
// gives the first description that fits, or an empty pointer. A plain
// value, no lock.
#include "domainmodel/user/LastingUserDescription.h"

#include <deque>
#include <vector>

namespace application::dm {

class LastingUserDescriptions : public std::vector<LastingUserDescription::Ptr> {
public:
  using Ptr = LastingUserDescription::Ptr;

  LastingUserDescriptions() = default;
  explicit LastingUserDescriptions(const std::vector<Ptr>& descriptions) : std::vector<Ptr>(descriptions) {}

  // The first description with this user identity text.
  Ptr find(const UserIdentity& userIdentity) const;
  // The first description that isSameUser with createByUser of the user;
  // empty for an empty pointer.
  Ptr find(const hx::smart_ptr::SmartPtr<User>& user) const;
  // The first description with the UUID of `description`; empty for an
  // empty pointer.
  Ptr findExact(const Ptr& description) const;
  // The first description d for which d->isSameUser(description) holds.
  Ptr findSimilar(const Ptr& description) const;
  bool contains(const UserIdentity& userIdentity) const { return static_cast<bool>(find(userIdentity)); }
  bool contains(const hx::smart_ptr::SmartPtr<User>& user) const { return static_cast<bool>(find(user)); }
  // The user identities in list order, empty ones included.
  std::deque<UserIdentity> identities() const;
};

}  // namespace application::dm
