#pragma once
// service::PsClientService, "PsClientService": one client end per remote
// process uid, held weakly: a living client end is handed out again, a dead
// entry is replaced by a new client end without URL, output or state.
//
// Thread rule: that of Service (the main thread).
#include "service/Service.h"

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <map>
#include <string>

namespace sl {
class Url;
}

namespace service {

class PsEndpoint;

class PsClientService : public Service {
public:
  static constexpr const char cServiceName[] = "PsClientService";

  PsClientService();
  ~PsClientService() override;

  boost::shared_ptr<PsEndpoint> get(const std::string& uid);
  // get, then tryReconnect with the URL.
  boost::shared_ptr<PsEndpoint> get(const std::string& uid, const sl::Url& url);

private:
  std::map<std::string, boost::weak_ptr<PsEndpoint>> mEndpoints;
};

}  // namespace service
