#pragma once
// application::dm::SupporterResources ("SupporterResources"): the resource
// view of a supporter. It covers exactly one log-on session resource, the
// one the supporter's own program instance publishes, and makes it usable
// through the common view operations. Its addresses are the local ones
// when the supporter works on the computer of the user on whose behalf the
// view was made (the own user: same computer UUID text), else those
// through the server. It keeps the addresses of the processes the resource
// publishes.
//
// Made only through the creation functions (SupporterResourcesFactory);
// not kept by the local repository, it lives as long as its holders. It
// follows the supporter and the resource it was built with for its whole
// life. While the resource is not in sync it offers no resource and an
// empty process table.
//
// Thread rule: the main thread (bound to its creator); no locks.
#include "delegate/CallBack.h"
#include "domainmodel/computer/CurrentResource.h"

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class DomainObject;
class Supporter;
class User;
class UserIdentity;

class SupporterResources : public hx::delegate::CallBack, public CurrentResource {
public:
  static constexpr const char* cTypeName = "SupporterResources";
  static constexpr const char* cVersion = "1.0";

  using Created = boost::function<void(const SmartPtr<DomainObject>&)>;

  // The view of the supporter's resource on behalf of `ownUser`; later,
  // through one of the callbacks. An empty success callback or own user is
  // refused with sl_WrongState (posted, no view); the finds' errors come
  // unchanged (a user who is no supporter: sl_WrongType).
  static void createBySupporter(const SmartPtr<Supporter>& supporter, const SmartPtr<User>& ownUser,
                                service::DO_Repository* repository, const Created& created, const Failure& failure);
  static void createByIdentity(const UserIdentity& supporter, const SmartPtr<User>& ownUser,
                               service::DO_Repository* repository, const Created& created, const Failure& failure);

  ~SupporterResources() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  const PsUrlMap& findPsUrls() const override { return processTable; }
  // Drops every connection of the view, then the base's.
  void onShutdownBegin() override;
  // The resource when it is bound, in sync and of that session; by rights
  // as the common rule (with one candidate the preferred values give it
  // whatever its privileges); any other rights value gives nothing.
  SmartPtr<WindowsSessionResource> findResource(hx::threading::LOGON_SESSION_ID session,
                                                ResourceRights rights) const override;
  bool resourcesAreLocal() const override;

  // The creation arguments: the resource (each of its changes notifies the
  // view, posted, and rebuilds the process table), then the supporter
  // (each of its changes notifies the view).
  void set(const SmartPtr<WindowsSessionResource>& resource);
  void set(const SmartPtr<Supporter>& supporter);
  // Set after creation; no notification.
  void setOwnUser(const SmartPtr<User>& ownUser);
  // Rebuilds the process table; a UID keeps its first address.
  void updatePsList();

private:
  SmartPtr<Supporter> supporter;
  SmartPtr<User> ownUser;
  SmartPtr<WindowsSessionResource> resource;
  PsUrlMap processTable;
};

}  // namespace application::dm
