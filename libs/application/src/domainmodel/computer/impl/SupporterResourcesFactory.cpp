#include "domainmodel/computer/impl/SupporterResourcesFactory.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/Identity.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/UserIdentity.h"
#include "log/FullLog.h"
#include "service/DO_Repository.h"
#include "threading/Post.h"

namespace application::dm {

bool SupporterResourcesFactory::admissible(const SmartPtr<User>& ownUser, service::DO_Repository* repository,
                                           const Created& created, const Failure& failure)
{
  if (created && ownUser && repository) return true;
  HX_LOG(hx::LogWarning) << "SupporterResources refused: " << (created ? "" : "no success callback ")
                         << (ownUser ? "" : "no own user ") << (repository ? "" : "no repository");
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([failure] {
        if (failure) failure(hx::sl_WrongState);
      }))));
  return false;
}

void SupporterResourcesFactory::createByIdentity(const UserIdentity& supporter, const SmartPtr<User>& ownUser,
                                                 service::DO_Repository* repository, const Created& created,
                                                 const Failure& failure)
{
  if (!admissible(ownUser, repository, created, failure)) return;
  repository->findSupporter(
      supporter,
      [ownUser, repository, created, failure](const SmartPtr<Supporter>& found) {
        createBySupporter(found, ownUser, repository, created, failure);
      },
      failure);
}

void SupporterResourcesFactory::createBySupporter(const SmartPtr<Supporter>& supporter, const SmartPtr<User>& ownUser,
                                                  service::DO_Repository* repository, const Created& created,
                                                  const Failure& failure)
{
  if (!admissible(ownUser, repository, created, failure)) return;
  repository->findWindowsResourceOfUser(
      SmartPtr<User>(supporter.get()),
      [ownUser, repository, supporter, created, failure](const SmartPtr<WindowsSessionResource>& found) {
        onDeliver(found, ownUser, repository, supporter, created, failure);
      },
      failure);
}

void SupporterResourcesFactory::onDeliver(const SmartPtr<WindowsSessionResource>& resource,
                                          const SmartPtr<User>& ownUser, service::DO_Repository* repository,
                                          const SmartPtr<Supporter>& supporter, const Created& created,
                                          const Failure& failure)
{
  const std::string name = Identity::createIdentifier(
      SupporterResources::cTypeName, Identity(std::string(supporter->userIdentity())).name());
  const SmartPtr<SupporterResources> view = repository->createLocal_w_Name<SupporterResources>(name, resource, supporter);
  if (!view) {
    if (failure) failure(hx::sl_UnknownType);
    return;
  }
  // After creation: the changes triggered above are still queued, so the
  // table and the choice of addresses first run with the own user set.
  view->setOwnUser(ownUser);
  created(SmartPtr<DomainObject>(view.get()));
}

}  // namespace application::dm
