#include "domainmodel/DistributedDO.h"

namespace application::dm {

DistributedDO::DistributedDO() = default;

DistributedDO::~DistributedDO()
{
  mFunctionNames.clear();
  mFunctionOrder.clear();
  disconnect_all();
}

void DistributedDO::onCreationDone() { DistributedDO_Base::onCreationDone(); }

void DistributedDO::onShutdownBegin()
{
  DistributedDO_Base::onShutdownBegin();
  disconnect_all();
}

void DistributedDO::postFailure(const Failure& onError, hx::ErrorID error) const
{
  if (!onError) return;
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([onError, error] { onError(error); }))));
}

::service::middleware::Addr DistributedDO::fooAddr(const std::string& name) const
{
  ::service::middleware::Addr addr(getAddr());
  return ::service::middleware::Addr(addr.endpoint(), addr.obj(), name);
}

std::string DistributedDO::localCaller() const { return rpcService() ? rpcService()->home() : std::string(); }

}  // namespace application::dm
