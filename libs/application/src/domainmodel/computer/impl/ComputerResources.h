#pragma once
// application::dm::ComputerResources ("ComputerResources"): the resource
// view of one computer. It knows every user working on that computer with
// the log-on session resource the user's process publishes, keeps that
// list current while the computer object changes, chooses the resource for
// a log-on session and the rights a call needs, tells whether the computer
// is the one this process runs on, and keeps the addresses of the attached
// processes that its in-sync resources offer.
//
// Made only through the creation functions below (a ComputerResourcesFactory
// joins the finds); every creation makes a new view, named like the
// computer under the type "ComputerResources", which the local repository
// does not keep: it lives as long as its holders.
//
// Choice of a resource: the pairs of the asked session number whose
// resource is in sync, walked in list order; by rights a resource with
// system privileges or one without becomes the primary or the secondary
// result (later ones replace earlier ones), and the answer is the primary,
// else the secondary; a rights value outside 0 to 3 finds nothing.
//
// Thread rule: the main thread (bound to its creator); no locks. The
// server-connection handler runs on the thread that emits that signal.
#include "delegate/CallBack.h"
#include "delegate/CreatePtrType.h"
#include "domainmodel/computer/CurrentResource.h"

#include <deque>
#include <string>
#include <utility>

namespace application::service {
class DO_Repository;
}

namespace application::dm {

class Computer;
class ComputerIdentity;
class DomainObject;
class User;

class ComputerResources : public hx::delegate::CallBack, public CurrentResource {
public:
  static constexpr const char* cTypeName = "ComputerResources";
  static constexpr const char* cVersion = "1.0";

  using Pair = std::pair<SmartPtr<User>, SmartPtr<WindowsSessionResource>>;
  using List = hx::smart_ptr::CreatePtrType<std::deque<Pair>>;
  using Created = boost::function<void(const SmartPtr<DomainObject>&)>;

  // The view of the computer found on the server by identity, of the given
  // computer, or of the computer the user works on; later, through one of
  // the callbacks. A computer that cannot be found gives the find's error.
  static void createByIdentity(const ComputerIdentity& computer, service::DO_Repository* repository,
                               const Created& created, const Failure& failure);
  static void createByComputer(const SmartPtr<Computer>& computer, service::DO_Repository* repository,
                               const Created& created, const Failure& failure);
  static void createByUser(const SmartPtr<User>& user, service::DO_Repository* repository, const Created& created,
                           const Failure& failure);

  ComputerResources();
  ~ComputerResources() override;

  std::string getType() const override { return cTypeName; }
  std::string getVersion() const override { return cVersion; }
  const PsUrlMap& findPsUrls() const override { return psUrls; }
  // Follows the repository's server connection (see onNetworkConnectionChanged).
  void onCreationDone() override;
  // Drops every connection of the view, then the base's.
  void onShutdownBegin() override;
  SmartPtr<WindowsSessionResource> findResource(hx::threading::LOGON_SESSION_ID session,
                                                ResourceRights rights) const override;
  // The computer's identity text equals this machine's, once that is known.
  bool resourcesAreLocal() const override;

  // The creation arguments, in this order, before onCreationDone: the
  // computer (followed from then on: each change refetches the list), and
  // the list the factory found.
  void set(const SmartPtr<Computer>& computer);
  void set(const SmartPtr<List>& list);

  const SmartPtr<Computer>& theComputer() const { return computer; }
  const std::string& ownIdentity() const { return ownComputerIdentity; }
  // The view's own copy of the pairs (never empty once set).
  const SmartPtr<List>& pairs() const { return resources; }

  // Handlers. Without this machine's identity and while connected, the
  // first asks a computer factory for this machine's computer.
  void onNetworkConnectionChanged();
  void onComputerFound(const SmartPtr<DomainObject>& found);
  void onComputerChanged();
  // Takes a copy of the list; when any pair differs from the held ones it
  // subscribes to each resource (once) and notifies.
  void subscribeResources(const SmartPtr<List>& list);
  // Stops hearing the listed resources and empties the list (notifying
  // when it was not empty); the process addresses stay until the next
  // rebuild.
  void clearAndUnsubscribeComputerWideResources(hx::ErrorID error);
  // Rebuilds the process addresses from the in-sync resources in list
  // order; a UID keeps its first address.
  void updatePsList();

  static SmartPtr<WindowsSessionResource> findResource(const List& list, hx::threading::LOGON_SESSION_ID session,
                                                       ResourceRights rights);
  static List findResWithSession(const List& list, hx::threading::LOGON_SESSION_ID session);
  static List findResInSync(const List& list);
  static SmartPtr<WindowsSessionResource> select(const List& list, ResourceRights rights);
  static void select(SmartPtr<WindowsSessionResource>* primary, SmartPtr<WindowsSessionResource>* secondary,
                     const Pair& pair, ResourceRights rights);

private:
  friend class ComputerResourcesFactory;

  SmartPtr<Computer> computer;
  std::string ownComputerIdentity;
  PsUrlMap psUrls;
  SmartPtr<List> resources;
};

}  // namespace application::dm
