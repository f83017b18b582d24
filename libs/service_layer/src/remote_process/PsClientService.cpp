#include "remote_process/PsClientService.h"

#include "remote_process/PsEndpoint.h"

namespace service {

PsClientService::PsClientService() = default;

PsClientService::~PsClientService()
{
  disconnect_all();
  mEndpoints.clear();
}

boost::shared_ptr<PsEndpoint> PsClientService::get(const std::string& uid)
{
  boost::shared_ptr<PsEndpoint> living = mEndpoints[uid].lock();
  if (living) return living;
  living = PsEndpoint::create(serviceRepository(), uid);
  mEndpoints[uid] = living;
  return living;
}

boost::shared_ptr<PsEndpoint> PsClientService::get(const std::string& uid, const sl::Url& url)
{
  boost::shared_ptr<PsEndpoint> endpoint = get(uid);
  endpoint->tryReconnect(url);
  return endpoint;
}

}  // namespace service
