#pragma once
// application::dm::SupporterResourcesFactory: the static steps that find a
// supporter's log-on session resource and build a SupporterResources view
// over it. It holds no state.
//
// The success callback and the own user must be given: an empty one is
// refused with sl_WrongState, posted, and no view is made (a view without
// an own user could never tell its addresses, and one without a receiver
// would be made for nobody). The finds' errors reach the error callback
// unchanged. Exactly one callback runs, never inside the call.
//
// Thread rule: the main thread, where the repository answers.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <boost/function.hpp>

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class DomainObject;
class Supporter;
class User;
class UserIdentity;
class WindowsSessionResource;

class SupporterResourcesFactory {
public:
  using Created = boost::function<void(const SmartPtr<DomainObject>&)>;
  using Failure = boost::function<void(hx::ErrorID)>;

  // Finds the supporter (findSupporter), then continues as createBySupporter.
  static void createByIdentity(const UserIdentity& supporter, const SmartPtr<User>& ownUser,
                               service::DO_Repository* repository, const Created& created, const Failure& failure);
  // Finds the supporter's resource (findWindowsResourceOfUser), then onDeliver.
  static void createBySupporter(const SmartPtr<Supporter>& supporter, const SmartPtr<User>& ownUser,
                                service::DO_Repository* repository, const Created& created, const Failure& failure);
  // Creates the view named "SupporterResources~<the supporter's name>"
  // with the resource and the supporter, sets the own user, delivers it.
  static void onDeliver(const SmartPtr<WindowsSessionResource>& resource, const SmartPtr<User>& ownUser,
                        service::DO_Repository* repository, const SmartPtr<Supporter>& supporter,
                        const Created& created, const Failure& failure);

private:
  // False, after posting sl_WrongState, when the call lacks what it needs.
  static bool admissible(const SmartPtr<User>& ownUser, service::DO_Repository* repository, const Created& created,
                         const Failure& failure);
};

}  // namespace application::dm
