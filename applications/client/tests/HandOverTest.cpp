// The single-instance hand-over between real processes: the second start
// hands its connect ID to the running remote host's interface before a
// customer module's, and asks it to restore; with neither running it sends
// nothing at once; a quick or failing peer ends the wait with its second
// answer, a mute one after the answer wait, a listener that never passes
// the token check means nothing is sent. On the running side the two
// methods are served to an instance that holds the session token (an empty
// connect ID as an empty CONNECT_TO_EVENT, restoreUI with parameters
// restores), and to nobody else: a raw connection or a wrong token reaches
// no handler.
#pragma push_macro("emit")
#undef emit
#include "middleware/ipc/IPC_ServerService.h"
#pragma pop_macro("emit")
#include "support/ControllerWorld.h"
#include "support/IpcPeers.h"

#include "process/LockHolder.h"

#include "applet/RH_StartScreenState.h"
#include "presentation/UI/StartView.h"

#include <QLineEdit>

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace client::testing;
using namespace application;
using Clock = std::chrono::steady_clock;
using ::service::testing::LockHolder;

constexpr norvale::PrivilegeOfProcess cCustomerModule = norvale::STARTED_BY_USER_AS_INTERACTIVE;
constexpr norvale::PrivilegeOfProcess cRemoteHostUi = norvale::STARTED_BY_SERVICE_AS_INTERACTIVE;

const std::vector<std::string> cHandedOver = {"call SupportGuestUI::enterConnectID [\"12345678\"]",
                                              "call SupportGuestUI::restoreUI [\"12345678\"]"};

// A second customer module, started while other processes (the instances
// of `running`) hold their locks.
struct SecondStart : ControllerWorld {
  explicit SecondStart(const std::vector<norvale::PrivilegeOfProcess>& running,
                       const std::string& connectId = "12345678")
  {
    for (norvale::PrivilegeOfProcess privilege : running) {
      holders.push_back(std::make_unique<LockHolder>(
          ::service::sessionMutexPath(TestLogInSession::cSession, cInstanceName, privilege)));
      EXPECT_TRUE(holders.back()->holds()) << privilege;
    }
    for (norvale::PrivilegeOfProcess privilege : running)
      EXPECT_EQ(guard->runningInstances(hx::threading::CurrentSessionId).count(privilege), 1u) << privilege;
    if (!connectId.empty()) config->setDefaultConnectId(connectId);
    make();
  }
  // Newest first: a holder's process keeps the release pipes of the older
  // ones open (it got them with the fork), so an older one could not end
  // before it.
  ~SecondStart()
  {
    while (!holders.empty()) holders.pop_back();
  }
  // The hand-over's duration.
  std::chrono::milliseconds handOver()
  {
    const auto began = Clock::now();
    controller->tryBringRunningInstanceToFront();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
  }
  std::vector<std::unique_ptr<LockHolder>> holders;
};

TEST(InstanceHandOver, AThirdStartHandsOverToTheRemoteHostsInterface)
{
  inGermanProgram([] {
    const std::unique_ptr<IpcPeer> remoteHost = ipcServerPeer(cRemoteHostUi);
    const std::unique_ptr<IpcPeer> customerModule = ipcServerPeer(cCustomerModule);
    SecondStart w({cRemoteHostUi, cCustomerModule});
    w.handOver();
    EXPECT_EQ(callLog(*remoteHost), cHandedOver);
    EXPECT_TRUE(callLog(*customerModule).empty());
  });
}

TEST(InstanceHandOver, WithNeitherInterfaceRunningItSendsNothingAndReturnsAtOnce)
{
  inGermanProgram([] {
    // Published, but its lock says it does not run; the guard is asked.
    const std::unique_ptr<IpcPeer> published = ipcServerPeer(cCustomerModule);
    SecondStart w({norvale::STARTED_BY_USER_LEVELD_AS_NON_INTERACTIVE});
    EXPECT_LT(w.handOver(), std::chrono::milliseconds(300));
    EXPECT_FALSE(w.ipcClient()->hasEndpoint(cCustomerModule));
    EXPECT_FALSE(w.ipcClient()->hasEndpoint(cRemoteHostUi));
    EXPECT_TRUE(callLog(*published).empty());
  });
}

TEST(InstanceHandOver, WithoutAConnectIdAnEmptyStringIsSent)
{
  inGermanProgram([] {
    const std::unique_ptr<IpcPeer> peer = ipcServerPeer(cCustomerModule);
    SecondStart w({cCustomerModule}, "");
    w.handOver();
    EXPECT_EQ(callLog(*peer), (std::vector<std::string>{"call SupportGuestUI::enterConnectID [\"\"]",
                                                         "call SupportGuestUI::restoreUI [\"\"]"}));
  });
}

struct AnswerCase {
  const char* answer;
  bool waitsTheFullAnswerTime;
};

class InstanceHandOverAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(InstanceHandOverAnswers, TheWaitEndsWithTheSecondAnswerCountedWhateverItSays)
{
  const AnswerCase c = GetParam();
  inGermanProgram([c] {
    const std::unique_ptr<IpcPeer> peer = ipcServerPeer(cCustomerModule, c.answer);
    SecondStart w({cCustomerModule});
    const std::chrono::milliseconds took = w.handOver();
    EXPECT_EQ(callLog(*peer), cHandedOver);
    const std::chrono::milliseconds answerWait(SupportGuestUI::cAnswerWaitMs);
    if (c.waitsTheFullAnswerTime) {
      EXPECT_GE(took, answerWait);
      EXPECT_LT(took, answerWait + std::chrono::milliseconds(SupportGuestUI::cConnectWaitMs) +
                          std::chrono::milliseconds(1000));
    } else {
      EXPECT_LT(took, answerWait) << "it did not wait for answers already counted";
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Peers, InstanceHandOverAnswers,
                         ::testing::Values(AnswerCase{"ok", false}, AnswerCase{"error", false},
                                           AnswerCase{"mute", true}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.answer); });

TEST(InstanceHandOver, AListenerThatNeverPassesTheTokenCheckIsSentNothing)
{
  inGermanProgram([] {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket*> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
      while (QTcpSocket* socket = silent.nextPendingConnection()) accepted.push_back(socket);
    });
    {
      application::testing::ConfigurationWorld::useApplicationNames();
      const boost::shared_ptr<SettingsPersister> store = SettingsPersister::createUserSettingsInRegistry();
      const std::string key = ::service::endpointNameFrom(cCustomerModule);
      store->setValue(key, QVariant(QStringLiteral("127.0.0.1:%1/").arg(silent.serverPort())));
      store->setValue(::service::tokenKeyOf(key), QVariant(QStringLiteral("a-token-nobody-checks")));
      store->sync();
    }
    SecondStart w({cCustomerModule});
    const std::chrono::milliseconds took = w.handOver();
    EXPECT_GE(took, std::chrono::milliseconds(SupportGuestUI::cConnectWaitMs));
    EXPECT_LT(took, std::chrono::milliseconds(SupportGuestUI::cConnectWaitMs + 1000));
    settle();
    std::string received;
    for (QTcpSocket* socket : accepted) received += socket->readAll().toStdString();
    EXPECT_FALSE(accepted.empty()) << "the link was tried";
    EXPECT_EQ(received.find("SupportGuestUI"), std::string::npos) << received;
  });
}

ClientWorld::Options roleOf(norvale::PrivilegeOfProcess privilege)
{
  ClientWorld::Options options;
  if (norvale::hasRemoteHostPrivilege(privilege)) options.role = tirem::remoteHost;
  return options;
}

// The running customer module (or remote host's interface) with its remote
// interface, published, resting on its first screen.
struct RunningInstance : ControllerWorld {
  explicit RunningInstance(norvale::PrivilegeOfProcess privilege = cCustomerModule)
      : ControllerWorld(privilege, roleOf(privilege))
  {
    takeTheRight();
    EXPECT_TRUE(startUntil(privilege == cCustomerModule ? "AdHoc_StartScreenState" : "RH_AwaitSessionState"))
        << current();
    ipcServer()->listen([privilege] { return ::service::endpointNameFrom(privilege); }, true);
    EXPECT_TRUE(within(5000, [privilege] {
      const std::string url = publishedUrl(privilege);
      return !url.empty() && url != "/";
    }));
    // The start view presets the stored ID by an event of its own first.
    settle();
    ids = std::make_unique<ConnectTruth>(controller->machine().eventBus());
  }
  ~RunningInstance() { ids.reset(); }
  // Reads the CONNECT_TO_EVENTs' texts.
  struct ConnectTruth : EventBusEndpoint {
    explicit ConnectTruth(EventBus& bus) : EventBusEndpoint(bus, 20) {}
    ~ConnectTruth() override { disconnect_all(); }
    void onEventBus(const boost::shared_ptr<QEvent>& event) override
    {
      using ConnectTo = AppEvent<CONNECT_TO_EVENT, std::string>;
      if (const auto* connect = dynamic_cast<const ConnectTo*>(event.get())) texts.push_back(connect->value1);
    }
    std::vector<std::string> texts;
  };
  std::unique_ptr<ConnectTruth> ids;
};

TEST(InstanceHandOverReceiver, ACallerWithTheTokenPresetsTheIdAndRestores)
{
  inGermanProgram([] {
    RunningInstance w;
    IpcPeer caller(ipcPeerWords({"client", std::to_string(cCustomerModule)}));
    ASSERT_EQ(nextLineWhileRunning(caller, "^(connected|not-connected)$"), "connected");
    const int restores = w.seen->count(UI_RESTORE);
    caller.writeInput("call SupportGuestUI::enterConnectID [\"\"]\n");
    EXPECT_EQ(nextLineWhileRunning(caller, "^result SupportGuestUI::enterConnectID (.*)$"), "[]");
    EXPECT_EQ(w.ids->texts, std::vector<std::string>{""}) << "an empty ID arrives empty";
    caller.writeInput("call SupportGuestUI::restoreUI [\"12345678\"]\n");
    EXPECT_EQ(nextLineWhileRunning(caller, "^result SupportGuestUI::restoreUI (.*)$"), "[]");
    EXPECT_EQ(w.seen->count(UI_RESTORE), restores + 1);
    caller.writeInput("quit\n");
  });
}

TEST(InstanceHandOverReceiver, TheRemoteHostOpensItsStartScreenWithTheIdPreset)
{
  inGermanProgram([] {
    RunningInstance w(cRemoteHostUi);
    IpcPeer caller(ipcPeerWords({"client", std::to_string(cRemoteHostUi)}));
    ASSERT_EQ(nextLineWhileRunning(caller, "^(connected|not-connected)$"), "connected");
    caller.writeInput("call SupportGuestUI::enterConnectID [\"87654321\"]\n");
    EXPECT_EQ(nextLineWhileRunning(caller, "^result SupportGuestUI::enterConnectID (.*)$"), "[]");
    ASSERT_TRUE(within(3000, [&] { return w.current() == "RH_StartScreenState"; })) << w.current();
    settle();
    auto* start = dynamic_cast<RH_StartScreenState*>(w.controller->state("RH_StartScreenState"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(start->startView(), nullptr);
    auto* field = start->startView()->findChild<QLineEdit*>(QStringLiteral("lineEditRemoteSupportId"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().remove(QLatin1Char(' ')), QStringLiteral("87654321"));
    caller.writeInput("quit\n");
  });
}

TEST(InstanceHandOverReceiver, ARawConnectionOrAWrongTokenReachesNoHandler)
{
  inGermanProgram([] {
    RunningInstance w;
    const sl::Url url = w.ipcServer()->listenAddr();
    const int restores = w.seen->count(UI_RESTORE);
    const QByteArray calls = "{\"id\":\"x/1\",\"method\":\"SupportGuestUI::restoreUI\",\"params\":[]}\n"
                             "{\"id\":\"x/2\",\"method\":\"SupportGuestUI::enterConnectID\",\"params\":[\"666\"]}\n";
    for (const QByteArray& greeting : {QByteArray(), QByteArray("STOKEN wrong-token\n")}) {
      SCOPED_TRACE(greeting.toStdString());
      QTcpSocket raw;
      raw.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(url.getPortAsInt()));
      ASSERT_TRUE(within(3000, [&] { return raw.state() == QAbstractSocket::ConnectedState; }));
      raw.write(greeting + calls);
      EXPECT_TRUE(within(5000, [&] { return raw.state() == QAbstractSocket::UnconnectedState; }))
          << "the server closes the connection";
      settle();
      EXPECT_EQ(raw.readAll().indexOf("result"), -1);
    }
    EXPECT_EQ(w.seen->count(UI_RESTORE), restores);
    EXPECT_TRUE(w.ids->texts.empty());
  });
}

TEST(InstanceHandOverReceiver, AnotherUsersProgramFindsNoTokenAndReachesNoHandler)
{
  if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  inGermanProgram([] {
    RunningInstance w;
    const int restores = w.seen->count(UI_RESTORE);
    // The IPC test program as the user "nobody", pointed at the published
    // address: the token beside it is this user's to read only.
    IpcPeer other(ipcPeerWords({"client", std::to_string(cCustomerModule), "--as-user", "nobody", "--url",
                                publishedUrl(cCustomerModule)}));
    EXPECT_EQ(nextLineWhileRunning(other, "^token (.*)$"), "none");
    EXPECT_EQ(nextLineWhileRunning(other, "^failed (.*)$"), "sl_ConnectionRefused");
    settle();
    EXPECT_EQ(w.seen->count(UI_RESTORE), restores);
    EXPECT_TRUE(w.ids->texts.empty());
  });
}

}  // namespace
