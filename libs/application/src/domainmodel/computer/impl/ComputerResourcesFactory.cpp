#include "domainmodel/computer/impl/ComputerResourcesFactory.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/SyncDO_Callbacks.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/user/User.h"
#include "service/DO_Repository.h"
#include "service/private/ComputerFactory.h"
#include "threading/Post.h"

#include <boost/weak_ptr.hpp>

namespace application::dm {

namespace {

void postError(const ComputerResourcesFactory::Failure& failure, hx::ErrorID error)
{
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([failure, error] {
        if (failure) failure(error);
      }))));
}

}  // namespace

ComputerResourcesFactory::ComputerResourcesFactory(service::DO_Repository* repository,
                                                   const SmartPtr<Computer>& given)
    : DM_AccessTools(repository), lifesign(repository->lifesign()), computer(given)
{
  repository->shutdownEvent.connect(this, &ComputerResourcesFactory::onRepositoryShutdown);
}

ComputerResourcesFactory::~ComputerResourcesFactory() { disconnect_all(); }

// The step after a find of the computer: the view of the found one.
boost::function<void(const SmartPtr<Computer>&)> ComputerResourcesFactory::continueByComputer(
    service::DO_Repository* repository, const Created& created, const Failure& failure)
{
  return [repository, created, failure](const SmartPtr<Computer>& found) {
    createByComputer(found, repository, created, failure);
  };
}

void ComputerResourcesFactory::createByIdentity(const ComputerIdentity& identity, service::DO_Repository* repository,
                                                const Created& created, const Failure& failure)
{
  if (!repository) return postError(failure, hx::sl_ObjectIsFinishing);
  repository->findComputer(identity, continueByComputer(repository, created, failure), failure);
}

void ComputerResourcesFactory::createByUser(const SmartPtr<User>& user, service::DO_Repository* repository,
                                            const Created& created, const Failure& failure)
{
  if (!repository) return postError(failure, hx::sl_ObjectIsFinishing);
  repository->findComputerByUser(user, continueByComputer(repository, created, failure), failure);
}

void ComputerResourcesFactory::createByComputer(const SmartPtr<Computer>& computer,
                                                service::DO_Repository* repository, const Created& created,
                                                const Failure& failure)
{
  if (!repository || repository->isFinishing()) return postError(failure, hx::sl_ObjectIsFinishing);
  const boost::shared_ptr<ComputerResourcesFactory> factory(new ComputerResourcesFactory(repository, computer));
  const SmartPtr<SyncDO_Callbacks> join(new SyncDO_Callbacks(
      [factory, created, failure] { onDeliver(hx::NoError, factory, created, failure); },
      [factory, created, failure](hx::ErrorID error) { onDeliver(error, factory, created, failure); }));
  factory->mJoin = join;

  const SmartPtr<service::ComputerFactory> own = service::ComputerFactory::create(repository);
  // The strands hold the factory weakly: the join's two ends hold it.
  const boost::weak_ptr<ComputerResourcesFactory> weak(factory);
  own->createOrFindComputer(join->bindSuccess([weak](const SmartPtr<DomainObject>& found) {
    if (const auto held = weak.lock()) held->setOwnComputer(checkedCast<Computer>(found));
  }),
                            join->bindError(), own);

  const Created strandEnd = join->bindSuccess(Created());
  repository->findUserWithResourcesByComputer(
      computer,
      [weak, strandEnd](const SmartPtr<ComputerResources::List>& list) {
        if (const auto held = weak.lock()) held->setResourcesOfUsers(list, strandEnd);
      },
      join->bindError());
}

void ComputerResourcesFactory::setOwnComputer(const SmartPtr<Computer>& found) { ownComputer = found; }

void ComputerResourcesFactory::setResourcesOfUsers(const SmartPtr<ComputerResources::List>& list,
                                                   const Created& strandEnd)
{
  resourcesOfUsers = list;
  if (strandEnd) strandEnd(SmartPtr<DomainObject>());
}

void ComputerResourcesFactory::onRepositoryShutdown()
{
  const SmartPtr<SyncDO_Callbacks> join = mJoin;
  if (!join || mDelivered) return;
  // Each strand still open is answered here, so that the join ends (and
  // lets go of itself and this factory) with the repository's end.
  while (join->pendingSuccess() > 0) join->onError(hx::sl_ObjectIsFinishing, std::string());
}

void ComputerResourcesFactory::onDeliver(hx::ErrorID, const boost::shared_ptr<ComputerResourcesFactory>& factory,
                                         const Created& created, const Failure& failure)
{
  if (factory->mDelivered) return;
  factory->mDelivered = true;
  factory->mJoin.reset();
  const boost::shared_ptr<bool> alive = factory->lifesign.lock();
  service::DO_Repository* repository = factory->objects();
  if (!alive || !*alive || !repository || repository->isFinishing()) {
    // Posted: this may run inside the repository's destruction.
    postError(failure, hx::sl_ObjectIsFinishing);
    return;
  }
  const std::string name = Identity::createIdentifier(ComputerResources::cTypeName,
                                                      factory->computer ? Identity(factory->computer->getIdentity()).name()
                                                                        : std::string());
  SmartPtr<ComputerResources::List> list = factory->resourcesOfUsers;
  if (!list) list = SmartPtr<ComputerResources::List>(new ComputerResources::List);
  const SmartPtr<ComputerResources> view =
      repository->createLocal_w_Name<ComputerResources>(name, factory->computer, list);
  if (!view) {
    if (failure) failure(hx::sl_UnknownType);
    return;
  }
  if (factory->ownComputer) view->ownComputerIdentity = factory->ownComputer->getIdentity();
  if (created) created(SmartPtr<DomainObject>(view.get()));
}

}  // namespace application::dm
