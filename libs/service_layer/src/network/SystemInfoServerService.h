#pragma once
// service::SystemInfoServerService, under the name "SystemInfoServerService":
// gathers this computer's system information for a peer.
// service::SystemInfoServerServiceImpl is this platform's: it gathers
// nothing, never calls the data callback and answers every request with
// tirem_NotImplemented, posted to the service's thread (never inside the
// call), in the order of the requests. Each gathering returns its stop
// call, which ends it early; this platform's has nothing to stop.
//
// Thread rule: used on the thread of its registry. No lock, no state.
#include "ErrorID.h"
#include "service/Service.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace hx::mem {
class MemoryAtomList;
}
namespace hx::threading {
class ProcessLCI;
}

namespace service {

class SystemInfoServerService : public Service {
public:
  static constexpr const char cServiceName[] = "SystemInfoServerService";
  using ProcessFactory = boost::function<boost::shared_ptr<hx::threading::ProcessLCI>()>;
  using Stop = boost::function<void()>;

  virtual void set(const ProcessFactory& factory) = 0;
  virtual Stop gatherSystemInformation(const boost::function<void(const hx::mem::MemoryAtomList&)>& onData,
                                       const boost::function<void(hx::ErrorID)>& onError) = 0;
};

class SystemInfoServerServiceImpl : public SystemInfoServerService {
public:
  // Ignored.
  void set(const ProcessFactory& factory) override;
  Stop gatherSystemInformation(const boost::function<void(const hx::mem::MemoryAtomList&)>& onData,
                               const boost::function<void(hx::ErrorID)>& onError) override;
};

}  // namespace service
