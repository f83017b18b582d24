#pragma once
// service::SystemInfoClientService, under the name "SystemInfoClientService":
// shows the system information a peer sent. service::SystemInfoClientServiceImpl
// is this platform's: it shows nothing and answers every request with
// tirem_NotImplemented, posted to the service's thread (never inside the
// call), in the order of the requests.
//
// Thread rule: used on the thread of its registry. No lock, no state.
#include "ErrorID.h"
#include "service/Service.h"

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <string>

namespace hx::threading {
class ProcessLCI;
}

namespace service {

class SystemInfoClientService : public Service {
public:
  static constexpr const char cServiceName[] = "SystemInfoClientService";
  using ProcessFactory = boost::function<boost::shared_ptr<hx::threading::ProcessLCI>()>;

  virtual void set(const ProcessFactory& factory) = 0;
  virtual void showSystemInfo(const std::string& info, const boost::function<void(hx::ErrorID)>& onResult) = 0;
};

class SystemInfoClientServiceImpl : public SystemInfoClientService {
public:
  // Ignored.
  void set(const ProcessFactory& factory) override;
  void showSystemInfo(const std::string& info, const boost::function<void(hx::ErrorID)>& onResult) override;
};

}  // namespace service
