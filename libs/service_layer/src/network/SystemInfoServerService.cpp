#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "network/SystemInfoServerService.h"
#include "threading/Post.h"

namespace service {

void SystemInfoServerServiceImpl::set(const ProcessFactory&) {}

SystemInfoServerService::Stop SystemInfoServerServiceImpl::gatherSystemInformation(
    const boost::function<void(const hx::mem::MemoryAtomList&)>&, const boost::function<void(hx::ErrorID)>& onError)
{
  if (onError)
    hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                                                    hx::delegate::bind_w_args(onError, hx::tirem_NotImplemented)));
  return [] {};
}

}  // namespace service
