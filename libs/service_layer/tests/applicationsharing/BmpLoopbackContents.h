#pragma once
// Two bitmap contents over the loopback binary channel: one that others
// subscribe to (a server content) on the first server and a copy
// subscribed to it on the second, each made and removed on its server's
// thread.
#include "BmpContentTesting.h"

#include "support/LoopbackServers.h"
#include "support/ThreadSupport.h"

#include <string>

namespace service::testing {

class LoopbackContents {
public:
  LoopbackContents(LoopbackServers& servers, const std::string& homeName, const std::string& copyName)
      : mServers(servers)
  {
    ready = hx::testsupport::runOn(servers.home.thread(), [&] {
      home = SmartPtr<BmpContent>(new BmpContent(homeName));
      home->setWorkBehaviour(sl::IS_SERVER);
      servers.home->assignObject(home.get());
    });
    hx::ErrorID subscribed = hx::sl_WrongState;
    ready = ready && hx::testsupport::runOn(servers.client.thread(), [&] {
      copy = SmartPtr<BmpContent>(new BmpContent(copyName));
      copy->setWorkBehaviour(sl::IS_CLIENT);
      servers.client->assignObject(copy.get());
      subscribed = copy->subscribe(servers.home->getName() + "/" + homeName, sl::LifeCycleCfg());
    });
    ready = ready && subscribed == hx::NoError &&
            sl::testing::eventually([&] { return home->getNumberSubscribers() == 1; });
  }
  ~LoopbackContents()
  {
    hx::testsupport::runOn(mServers.client.thread(), [&] {
      if (copy) mServers.client->removeObject(copy.get());
      copy.reset();
    });
    hx::testsupport::runOn(mServers.home.thread(), [&] {
      if (home) mServers.home->removeObject(home.get());
      home.reset();
    });
  }
  LoopbackContents(const LoopbackContents&) = delete;
  LoopbackContents& operator=(const LoopbackContents&) = delete;

  bool ready = false;
  SmartPtr<BmpContent> home;
  SmartPtr<BmpContent> copy;

private:
  LoopbackServers& mServers;
};

}  // namespace service::testing
