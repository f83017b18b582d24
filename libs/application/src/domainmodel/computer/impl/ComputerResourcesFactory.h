#pragma once
// application::dm::ComputerResourcesFactory: builds one ComputerResources
// view. It joins two finds, this machine's own computer object (through a
// computer factory) and the users of the computer with their resources,
// and then creates the view in the local repository, named like the
// computer under the type "ComputerResources". A failed find only leaves
// its part empty; the view is made all the same.
//
// Made for one creation and shared by the callbacks it hands out; gone
// with the last of them. When the repository is gone by the time both
// finds have ended, or its shutdown begins while they run (its finds then
// answer no more), the error callback gets sl_ObjectIsFinishing and no
// view is made. Exactly one of the two callbacks runs, never inside the
// call.
//
// Thread rule: the main thread, where the repository answers; no locks.
#include "AliveCheck.h"
#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "presentation/applet/DM_AccessTools.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace application::dm {

class SyncDO_Callbacks;

class ComputerResourcesFactory : public hx::delegate::CallBack, public DM_AccessTools {
public:
  using Created = ComputerResources::Created;
  using Failure = ComputerResources::Failure;

  static void createByIdentity(const ComputerIdentity& computer, service::DO_Repository* repository,
                               const Created& created, const Failure& failure);
  static void createByComputer(const SmartPtr<Computer>& computer, service::DO_Repository* repository,
                               const Created& created, const Failure& failure);
  static void createByUser(const SmartPtr<User>& user, service::DO_Repository* repository, const Created& created,
                           const Failure& failure);

  ~ComputerResourcesFactory() override;

  void setOwnComputer(const SmartPtr<Computer>& found);
  // Stores the list, then ends its strand through `strandEnd` (with no object).
  void setResourcesOfUsers(const SmartPtr<ComputerResources::List>& list, const Created& strandEnd);
  // The join's end: makes and delivers the view, or reports
  // sl_ObjectIsFinishing when the repository is gone. Only the first call
  // of a factory acts; the error of a failed strand is not reported.
  static void onDeliver(hx::ErrorID error, const boost::shared_ptr<ComputerResourcesFactory>& factory,
                        const Created& created, const Failure& failure);

private:
  ComputerResourcesFactory(service::DO_Repository* repository, const SmartPtr<Computer>& computer);
  static boost::function<void(const SmartPtr<Computer>&)> continueByComputer(service::DO_Repository* repository,
                                                                             const Created& created,
                                                                             const Failure& failure);
  // The repository's shutdown began: its finds answer no more, so the join
  // is ended here.
  void onRepositoryShutdown();

  hx::AliveCheck lifesign;
  SmartPtr<ComputerResources::List> resourcesOfUsers;
  SmartPtr<Computer> computer;
  SmartPtr<Computer> ownComputer;
  SmartPtr<SyncDO_Callbacks> mJoin;
  bool mDelivered = false;
};

}  // namespace application::dm
