#include "rpc/ResultDecoding.h"

#include "delegate/FunctorBox.h"
#include "delegate/bind_w_args.h"
#include "log/FullLog.h"
#include "threading/Post.h"

namespace service::results {

// Only the size: a result text may carry passwords or lock codes.
void logUndecodable(const std::string& text)
{
  HX_LOG(hx::LogError) << "could not decode the " << text.size() << " bytes of a result";
}

void postError(const boost::function<void(hx::ErrorID)>& onError, hx::ErrorID code)
{
  if (onError) {
    hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(hx::delegate::bind_w_args(onError, code)));
  }
}

}  // namespace service::results
