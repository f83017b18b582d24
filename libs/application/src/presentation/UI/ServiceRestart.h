#pragma once
// ServiceRestart: the restart of the remote-host service, as the remote
// host's settings dialog and its tray ask for it: the program itself
// started with administrator rights in the service-restarter mode through
// the execution service, which waits for it on a worker thread.
//
// The result (error and process id) reaches the callback on the given home
// thread, and only while the receiver lives (it is dropped after the
// receiver's disconnect_all); without an execution service it is
// sl_WrongState and -1, at once.
#include "delegate/SmartPtr.h"
#include "ErrorID.h"

#include <boost/function.hpp>

namespace hx::delegate {
class CallBack;
}
namespace hx::threading {
class ThreadInfo;
}
namespace service {
class ServiceRepository;
}

namespace ServiceRestart {

constexpr const char* cArguments = "--StartMode AsServiceRestarter";
constexpr unsigned cTimeOutMs = 600000;

using Result = boost::function<void(hx::ErrorID, long)>;

void start(::service::ServiceRepository* registry, hx::delegate::CallBack* receiver,
           const SmartPtr<hx::threading::ThreadInfo>& home, const Result& onResult);

}  // namespace ServiceRestart
