#pragma once
// application::dm::DM_Builder: brings the application model into being and
// takes it down again. It owns the service registry, with every service
// type of the program registered by name (a service is made on its first
// request), and the repository facade with the creators of every
// domain-object type in the inner repository of its kind. It makes no
// service and no domain object itself.
//
// Life: construct, build once, use the two members, demolish, wait for its
// report, delete. The destructor releases neither registry: an owner that
// deletes a built builder without demolish or tearDownRepositories leaves
// them alive.
//
// Thread rule: the thread that constructs it (the main thread, with its
// queue); demolish reports to that thread's queue. No lock.
#include "ErrorID.h"
#include "ProductEnums.h"
#include "delegate/CallBack.h"
#include "policies/SingleThreadPolicy.h"

#include <boost/function.hpp>

#include <string>
#include <vector>

namespace service {
class Service;
class ServiceRepository;
namespace middleware {
class RpcEndpoint;
}
}  // namespace service

namespace application::service {
class DO_Repository;
}

namespace application::dm {

// The set-up of "RpcService" when no endpoint is given: an endpoint to the
// server's JSON-RPC port ("127.0.0.1:8123") through the SOCKS5 port of the
// registry's "NetworkConnectionService", with the fixed reply time-out of
// 15000 ms, handed to `service` (the RpcServiceImpl being made), whose own
// time-out becomes `timeOutMs`. Nothing is connected here. A service of
// another class is left alone.
void createEndpointAndConfigureRpcService(::service::Service* service, ::service::ServiceRepository* registry,
                                          unsigned int timeOutMs);

class DM_Builder : public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
  using Done = boost::function<void(hx::ErrorID)>;

  // The RPC reply time-out of the program's link to the server.
  static constexpr unsigned int cRpcTimeOutMs = 15000;

  DM_Builder();
  ~DM_Builder() override;

  // setUpRepositories; always NoError.
  hx::ErrorID build(::service::middleware::RpcEndpoint* endpoint, norvale::PrivilegeOfProcess privilege);
  // A new registry with the service types, then the facade (isolated for
  // STARTED_AS_SERVICE, connected otherwise) with the domain-object types.
  void setUpRepositories(::service::middleware::RpcEndpoint* endpoint, norvale::PrivilegeOfProcess privilege);

  // Registers the service types. A given endpoint is referenced from here on
  // and handed to "RpcService" on its first request; without one,
  // "RpcService" builds its own endpoint, except in a process started as
  // the service, where it is not registered at all.
  static void addDefaultDM_Objects(::service::ServiceRepository* registry,
                                   ::service::middleware::RpcEndpoint* endpoint,
                                   norvale::PrivilegeOfProcess privilege);
  // Registers the domain-object types, each with the creator of its kind's
  // repository; a kind whose repository the facade lacks is left out.
  static void addDefaultDM_Objects(application::service::DO_Repository* facade);
  // The names addDefaultDM_Objects registers in a registry, in its order.
  static std::vector<std::string> serviceNames(const ::service::middleware::RpcEndpoint* endpoint,
                                               norvale::PrivilegeOfProcess privilege);

  // Deletes the facade, then the registry (each set null), then posts
  // done(NoError) to the builder's thread; an empty done posts nothing.
  void demolish(const Done& done);
  // demolish without the report.
  void tearDownRepositories();

  ::service::ServiceRepository* mServiceRepository = nullptr;
  application::service::DO_Repository* mDO_Repository = nullptr;
};

}  // namespace application::dm
