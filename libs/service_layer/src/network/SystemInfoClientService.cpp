#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "network/SystemInfoClientService.h"
#include "threading/Post.h"

namespace service {

void SystemInfoClientServiceImpl::set(const ProcessFactory&) {}

void SystemInfoClientServiceImpl::showSystemInfo(const std::string&, const boost::function<void(hx::ErrorID)>& onResult)
{
  if (!onResult) return;
  hx::threading::post2thread(getThreadInfo(), SmartPtr<hx::delegate::Foo_w_ArgsBase>(
                                                  hx::delegate::bind_w_args(onResult, hx::tirem_NotImplemented)));
}

}  // namespace service
