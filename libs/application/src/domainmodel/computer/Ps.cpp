#include "domainmodel/computer/Ps.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/ComputerIdentity.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/Identity.h"
#include "domainmodel/computer/AttachOptions.h"
#include "domainmodel/computer/CurrentResource.h"
#include "domainmodel/computer/ExecutableOptionsEx.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/user/Supporter.h"
#include "remote_process/PsClientService.h"
#include "remote_process/PsEndpoint.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/Post.h"

namespace application::dm {

namespace {

using Created = boost::function<void(const SmartPtr<DomainObject>&)>;

// The view as CurrentResource, on to `next`; another kind fails with
// sl_WrongType.
Created asView(const boost::function<void(const SmartPtr<CurrentResource>&)>& next, const Ps::Failure& err)
{
  return [next, err](const SmartPtr<DomainObject>& made) {
    const SmartPtr<CurrentResource> view(dynamic_cast<CurrentResource*>(made.get()));
    if (!view) {
      if (err) err(hx::sl_WrongType);
      return;
    }
    next(view);
  };
}

}  // namespace

void Ps::attach(service::DO_Repository* repository, const ComputerIdentity& computer, const std::string& uid,
                const Delivered& ok, const Failure& err)
{
  repository->createComputerResourcesByIdentity(
      computer,
      asView([repository, uid, ok](const SmartPtr<CurrentResource>& view) { createAndDeliverPs(view, repository, uid, ok); },
             err),
      err);
}

void Ps::runAsAttached(service::DO_Repository* repository, const ComputerIdentity& computer,
                       const ExecutableOptionsEx& options, const AttachOptions& attach, const Delivered& ok,
                       const Failure& err)
{
  repository->createComputerResourcesByIdentity(
      computer,
      asView(
          [repository, options, attach, ok, err](const SmartPtr<CurrentResource>& view) {
            executeAndDeliverPs(view, repository, options, attach, ok, err);
          },
          err),
      err);
}

void Ps::runAsAttached(service::DO_Repository* repository, const SmartPtr<Supporter>& supporter,
                       const ExecutableOptionsEx& options, const AttachOptions& attach, const Delivered& ok,
                       const Failure& err)
{
  SupporterResources::createBySupporter(
      supporter, SmartPtr<User>(supporter.get()), repository,
      asView(
          [repository, options, attach, ok, err](const SmartPtr<CurrentResource>& view) {
            executeAndDeliverPs(view, repository, options, attach, ok, err);
          },
          err),
      err);
}

void Ps::createAndDeliverPs(const SmartPtr<CurrentResource>& view, service::DO_Repository* repository,
                            const std::string& uid, const Delivered& ok)
{
  deliverPs(uid, repository, view, ok);
}

void Ps::executeAndDeliverPs(const SmartPtr<CurrentResource>& view, service::DO_Repository* repository,
                             const ExecutableOptionsEx& options, const AttachOptions& attach, const Delivered& ok,
                             const Failure& err)
{
  // The view is held by the callback until the start has answered.
  view->runAsAttached(
      options, attach, [view, repository, ok](const std::string& uid) { deliverPs(uid, repository, view, ok); }, err);
}

void Ps::deliverPs(const std::string& uid, service::DO_Repository* repository, const SmartPtr<CurrentResource>& view,
                   const Delivered& ok)
{
  ::service::ServiceRepository* services = repository->serviceRepo();
  const SmartPtr<::service::PsClientService> client =
      services ? services->instance<::service::PsClientService>() : SmartPtr<::service::PsClientService>();
  // Without the registry's client service the handle gets an endpoint of
  // its own, shared with nobody.
  const boost::shared_ptr<::service::PsEndpoint> endpoint =
      client ? client->get(uid) : ::service::PsEndpoint::create(services, uid);
  const std::string name = Identity::createIdentifier(cTypeName, uid);
  const SmartPtr<Ps> handle = repository->createLocal_w_Name<Ps>(name, view, endpoint);
  if (ok) ok(handle);
}

Ps::~Ps()
{
  disconnect_all();
  if (!isShutdownBegun()) DomainObjectTraits<LocalViewOfRemote>::onShutdownBegin();
}

void Ps::set(const SmartPtr<CurrentResource>& view) { resource = view; }

void Ps::set(const boost::shared_ptr<::service::PsEndpoint>& given) { endpoint = given; }

void Ps::onCreationDone()
{
  DomainObjectTraits<LocalViewOfRemote>::onCreationDone();
  if (resource) {
    resource->changeSignal().connect(this, &Ps::updateEndpointUrl, getThreadInfo());
    resource->notifyChange();
  }
  if (endpoint) {
    endpoint->changeSignal().connect(this, &Ps::notifyChange, getThreadInfo());
    endpoint->notifyChange();
  }
}

void Ps::onShutdownBegin()
{
  disconnect_all();
  DomainObjectTraits<LocalViewOfRemote>::onShutdownBegin();
}

void Ps::updateEndpointUrl()
{
  if (!resource || !endpoint) return;
  const CurrentResource::PsUrlMap& urls = resource->findPsUrls();
  const auto found = urls.find(endpoint->psUid());
  endpoint->tryReconnect(found != urls.end() ? sl::Url(found->second) : sl::Url());
}

void Ps::writeChannel(const std::string& text)
{
  if (endpoint) endpoint->writeChannel(text);
}

void Ps::terminate()
{
  if (endpoint) endpoint->terminate();
}

void Ps::kill()
{
  if (endpoint) endpoint->kill();
}

void Ps::setTextCodec(std::string name, const boost::function<void()>& onSuccess,
                      const boost::function<void(hx::ErrorID)>& onFailure)
{
  if (endpoint) endpoint->setTextCodec(std::move(name), onSuccess, onFailure);
}

hx::ErrorID Ps::error() const { return endpoint ? endpoint->error() : hx::NoError; }

QProcess::ProcessState Ps::state() const { return endpoint ? endpoint->state() : QProcess::NotRunning; }

QProcess::ExitStatus Ps::exitStatus() const { return endpoint ? endpoint->exitStatus() : QProcess::NormalExit; }

int Ps::exitCode() const { return endpoint ? endpoint->exitCode() : 0; }

std::uint32_t Ps::first() const { return endpoint ? endpoint->first() : ::service::Output::cNoId; }

std::uint32_t Ps::last() const { return endpoint ? endpoint->last() : ::service::Output::cNoId; }

::service::Output Ps::get(std::uint32_t from, std::uint32_t to) const
{
  return endpoint ? endpoint->get(from, to) : ::service::Output();
}

bool Ps::isConnected() const { return endpoint && endpoint->isConnected(); }

bool Ps::remoteStateIsInitialized() const { return endpoint && endpoint->remoteStateIsInitialized(); }

}  // namespace application::dm
