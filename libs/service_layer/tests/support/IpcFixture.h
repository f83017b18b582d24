#pragma once
// The IPC between the program's processes in the tests: an owner thread with
// a queue for the services and endpoints of the test's own process, the
// application and organisation names that the test program uses too (so
// that both processes use the same keys and settings file, under the test's
// XDG_CONFIG_HOME), and the test program started as a child.
#include "CallRecord.h"
#include "middleware/common/RpcEndpointOverTransportLayer.h"
#include "middleware/ipc/IPC_ClientFactory.h"
#include "middleware/ipc/IpcNames.h"
#include "middleware/ipc/LocalConnectionService.h"
#include "io/SettingsPersister.h"
#include "support/ChildProcess.h"
#include "support/TransportTesting.h"
#include "time/LayerTimer.h"
#include "transport/Url.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace service::testing {

class IpcFixture : public ::testing::Test {
protected:
  using Peer = nsvc::test::ChildProcess;
  using Endpoint = service::middleware::RpcEndpointOverTransportLayer;
  static constexpr norvale::PrivilegeOfProcess cUser = norvale::STARTED_BY_USER_AS_INTERACTIVE;

  void SetUp() override
  {
    mOrganisation = QCoreApplication::organizationName();
    mApplication = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName("norvale ipc test");
    QCoreApplication::setApplicationName("norvale client");
    // A child that went away must not end the test through its input pipe.
    std::signal(SIGPIPE, SIG_IGN);
    hx::time::LayerTimer::GetDynamicSingletonPtr(16u);
  }
  void TearDown() override
  {
    ASSERT_TRUE(owner.run([this] { endpoints.clear(); }));
    QCoreApplication::setOrganizationName(mOrganisation);
    QCoreApplication::setApplicationName(mApplication);
  }

  // The test program in `mode` with the arguments after it.
  static std::unique_ptr<Peer> startPeer(const std::vector<std::string>& arguments)
  {
    std::vector<std::string> words{IPC_PEER_EXE};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return std::make_unique<Peer>(words);
  }
  // The first group of the next line of the peer's output that matches.
  static std::string waitFor(Peer& peer, const std::string& pattern)
  {
    std::vector<std::string> groups;
    if (!peer.waitForLine(Peer::Output, std::regex(pattern), &groups)) return "<no line " + pattern + ">";
    return groups.size() > 1 ? groups[1] : groups[0];
  }
  // The listening URL that a server peer announces.
  static std::string listeningUrl(Peer& peer) { return waitFor(peer, "^listening (.*)$"); }
  // Every line that a server peer has written so far and that starts with
  // "call "; a command's answer first makes sure everything before it has
  // been read.
  static std::vector<std::string> callLog(Peer& peer)
  {
    if (peer.writeInput("subscribers\n")) waitFor(peer, "^(subscribers) ");
    std::vector<std::string> calls;
    std::istringstream lines(peer.text(Peer::Output));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("call ", 0) == 0) calls.push_back(line);
    return calls;
  }
  // Quits a server peer; its settings value after the shutdown.
  static std::string quit(Peer& peer)
  {
    peer.writeInput("quit\n");
    const std::string after = waitFor(peer, "^shutdown (.*)$");
    EXPECT_EQ(0, Peer::exitCode(peer.wait()));
    return after;
  }

  static std::string keyOf(norvale::PrivilegeOfProcess privilege = cUser) { return endpointNameFrom(privilege); }
  static std::string published(const std::string& key = keyOf())
  {
    // Read as the client service reads it, the test program writing it.
    return SettingsPersister::readUserSettingsInRegistry()->valueAsString(key, "<none>");
  }
  static void publish(const std::string& value, const std::string& key = keyOf())
  {
    const boost::shared_ptr<SettingsPersister> store = SettingsPersister::createUserSettingsInRegistry();
    store->setValue(key, QVariant(QString::fromStdString(value)));
    store->sync();
  }
  static std::string publishedToken() { return published(tokenKeyOf(keyOf())); }
  static bool waitForPublished(const std::string& value)
  {
    return sl::testing::waitFor([&] { return published() == value; });
  }

  // An endpoint of this process to `url` offering `token`, on the owner.
  SmartPtr<Endpoint> connectEndpoint(const std::string& url, const std::string& token)
  {
    SmartPtr<Endpoint> made;
    EXPECT_TRUE(owner.run([&] {
      boost::scoped_ptr<service::middleware::JSON_ChannelFactory> factory(
          new service::IPC_ClientFactory(sl::Url(url), token));
      made = new Endpoint(SmartPtr<NetworkConnectionService>(new LocalConnectionService), factory, 15000);
      made->onCreationDone();
      endpoints.push_back(made);
    }));
    return made;
  }
  bool connected(const SmartPtr<Endpoint>& endpoint)
  {
    return sl::testing::waitFor([&] { return on([&] { return endpoint->isConnected(); }); });
  }
  template <class F>
  auto on(F fn) -> decltype(fn())
  {
    decltype(fn()) value{};
    EXPECT_TRUE(owner.run([&] { value = fn(); }));
    return value;
  }
  void onOwner(const std::function<void()>& fn) { EXPECT_TRUE(owner.run(fn)); }
  bool waitForEvents(std::size_t count)
  {
    return sl::testing::waitFor([&] { return record.size() >= count; });
  }

  sl::testing::QueueThread owner{"ipc owner"};
  std::vector<SmartPtr<Endpoint>> endpoints;
  CallRecord record;

private:
  QString mOrganisation;
  QString mApplication;
};

}  // namespace service::testing
