#include "domainmodel/session/RemoteAccess.h"

#include "delegate/bind_w_args.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "threading/Post.h"

namespace application::dm {

SmartPtr<LastingUserDescription> RemoteAccess::currentPresenter() const
{
  return SmartPtr<LastingUserDescription>();
}

void RemoteAccess::reboot(const std::string&, unsigned int, const Done&, const Failure& failure)
{
  postConnectionClosed(failure);
}

void RemoteAccess::logoff(const Done&, const Failure& failure) { postConnectionClosed(failure); }
void RemoteAccess::ctrlAltDel(const Done&, const Failure& failure) { postConnectionClosed(failure); }
void RemoteAccess::enableZUD_forConsole(const Done&, const Failure& failure) { postConnectionClosed(failure); }
void RemoteAccess::enableZUD_afterReboot(const Done&, const Failure& failure) { postConnectionClosed(failure); }

void RemoteAccess::postConnectionClosed(const Failure& failure)
{
  hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
      hx::delegate::bind_w_args(boost::function<void()>([failure] {
        if (failure) failure(hx::sl_ConnectionClosed);
      }))));
}

}  // namespace application::dm
