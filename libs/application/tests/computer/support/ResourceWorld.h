#pragma once
// One process's services around a log-on session resource: the main
// thread's queue, a stand-in RPC service "E" with a real receiver, and the
// doubles of ResourceDoubles.h entered in the registry, with a process
// server that is made but not started, so that the test writes its table,
// or (RealProcessServer) the registry's own process server, which starts
// its instances through the execute service.
// owner() and copy() make the resource as the repository would.
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "remote_process/PsServerService.h"
#include "service/ServiceRepository.h"
#include "support/FakeRpcService.h"
#include "support/MainThreadQueue.h"
#include "computer/support/ResourceDoubles.h"

#include "ProductEnums.h"

namespace application::testing {

struct ChangeCount : hx::delegate::CallBack {
  int count = 0;
  void changed() { ++count; }
};

class ResourceWorld {
public:
  static constexpr const char* cIdentity = "WindowsSessionResource~1";

  enum ProcessServer { TableProcessServer, RealProcessServer };

  explicit ResourceWorld(bool withVnc = true, ProcessServer processServer = TableProcessServer)
  {
    enter(rpc.get());
    if (withVnc) enter(vnc.get());
    enter(sftp.get());
    enter(os.get());
    enter(execute.get());
    enter(info.get());
    if (processServer == RealProcessServer) {
      services.registerType<::service::PsServerService>();
      ps = services.instance<::service::PsServerService>();
    } else {
      enter(ps.get());
    }
  }
  ~ResourceWorld()
  {
    for (const SmartPtr<dm::WindowsSessionResourceImpl>& made : mMade) {
      made->disconnect_all();
      if (!made->isShutdownBegun()) made->onShutdownBegin();
    }
    main.drain();
  }

  template <class S>
  void enter(S* service)
  {
    services.registerType(S::cServiceName, SmartPtr<::service::Service>(service));
  }
  void privilege(norvale::PrivilegeOfProcess privilege)
  {
    ::service::ExecuteServiceImpl::configure(execute.get(), privilege);
  }

  // The owner's object, created and through its first pass.
  SmartPtr<dm::WindowsSessionResourceImpl> owner()
  {
    SmartPtr<dm::WindowsSessionResourceImpl> made(new dm::WindowsSessionResourceImpl);
    made->setServiceRepository(&services);
    made->setSyncState(dm::DistributedDO_Base::cInSync);
    made->setHomeIdentity(cIdentity);
    made->changeSignal().connect(&changes, &ChangeCount::changed);
    made->onCreationDone();
    main.drain();
    mMade.push_back(made);
    return made;
  }
  SmartPtr<dm::WindowsSessionResourceImpl> copy(const std::string& address = std::string("E9/") + cIdentity)
  {
    SmartPtr<dm::WindowsSessionResourceImpl> made(new dm::WindowsSessionResourceImpl);
    made->setServiceRepository(&services);
    made->setForeign(true);
    made->setObjAddr(address);
    made->setSyncState(dm::DistributedDO_Base::cInSync);
    made->onCreationDone();
    main.drain();
    mMade.push_back(made);
    return made;
  }
  // The changes that came since the last call.
  int newChanges()
  {
    main.drain();
    const int seen = changes.count;
    changes.count = 0;
    return seen;
  }

  MainThreadQueue main;
  SmartPtr<FakeRpcService> rpc{new FakeRpcService("E")};
  ::service::ServiceRepository services;
  SmartPtr<StubVnc> vnc{new StubVnc};
  SmartPtr<StubSftp> sftp{new StubSftp};
  SmartPtr<SessionOs> os{new SessionOs};
  SmartPtr<::service::PsServerService> ps{new ::service::PsServerService};
  SmartPtr<RootRightsExecute> execute{new RootRightsExecute};
  SmartPtr<CountingInfo> info{new CountingInfo};
  ChangeCount changes;

private:
  std::vector<SmartPtr<dm::WindowsSessionResourceImpl>> mMade;
};

}  // namespace application::testing
