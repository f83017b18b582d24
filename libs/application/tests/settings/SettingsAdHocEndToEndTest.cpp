// The customer module's settings dialog on the real road: a new server
// address taken over with "Übernehmen" makes the connection wish connect
// anew through the SSH network to the local service, and the connection
// page's status area walks through the states to the successful test.
// The fixed ports need a network namespace of their own
// (application.netns.SettingsRoad).
#include "presentation/UI/SettingsAdHoc.h"
#include "presentation/UI/SettingsTabConnection.h"

#include "SshTesting.h"
#include "TestFolders.h"
#include "domainmodel/impl/Configuration_w_Qt.h"
#include "network/support/SshLogin.h"
#include "support/ServerRoad.h"
#include "support/SettingsWorld.h"
#include "support/StatusArea.h"
#include "time/LayerTimer.h"
#include "transport/SSHClientKey.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace application::dm;
using namespace application::testing;

// The deployment's road: the host "127.0.0.1" (as a user enters it, stored
// as https on 443) leads to the test's sshd with its user and host key;
// any other host to a port where nothing listens.
class RoadConfiguration : public Configuration_w_Qt {
public:
  Url_w_SSH_Auth getServerAddress() const override
  {
    const Url_w_SSH_Auth stored = Configuration_w_Qt::getServerAddress();
    const bool ours = stored.getServer() == "127.0.0.1";
    const sl::Url_w_SSH_Auth road = ::service::testing::sshServerAt(*sshd, ours ? sshd->port() : 1);
    Url_w_SSH_Auth address(road.getUrl().toEscapedString());
    address.setServerPublicKey(sshd->knownHosts());
    address.setClientPrivateKey(stored.clientPrivateKey());
    return address;
  }
  norvale::testing::Sshd* sshd = nullptr;
};

// At each change of the wish or the link: the wish's state and what the
// connection page shows.
struct Walk : hx::delegate::CallBack {
  Walk(DesiredConnection& wish, ::service::RpcService& link, QLabel& icon, QLabel& text)
      : wish(wish), icon(icon), text(text)
  {
    wish.changeSignal().connect(this, &Walk::changed);
    link.changeSignal().connect(this, &Walk::changed);
  }
  ~Walk() override { disconnect_all(); }
  void changed()
  {
    std::ostringstream step;
    step << wish.getCurrentConnectionState() << " " << statusPicture(icon) << " " << text.text().toStdString();
    if (steps.empty() || steps.back() != step.str()) steps.push_back(step.str());
  }
  bool saw(const std::string& part) const
  {
    for (const std::string& step : steps)
      if (step.find(part) != std::string::npos) return true;
    return false;
  }
  std::string all() const
  {
    std::string text;
    for (const std::string& step : steps) text += step + "\n";
    return text;
  }
  DesiredConnection& wish;
  QLabel& icon;
  QLabel& text;
  std::vector<std::string> steps;
};

class SettingsRoad : public sl::testing::SshTest {
protected:
  void SetUp() override
  {
    if (!norvale::testing::inOwnNetworkNamespace())
      GTEST_SKIP() << "takes fixed ports: runs in the ctest entry application.netns.SettingsRoad";
    SshTest::SetUp();
    mServer = sshd();
    if (!mServer) GTEST_SKIP();
    ::service::testing::prepareSshLogin(*mServer);
    ConfigurationWorld::useApplicationNames();
    mApp = std::make_unique<hx::TiremApplication>("application_tests");
    mRoad.start();
    if (HasFatalFailure()) return;
    mFacade.reset(application::service::DO_Repository::createIsolated_Repository(mRoad.registry.get()));
    mFacade->localRepo()->creator().registerType<ProductRole>();
    mFacade->localRepo()->creator().registerType<RoadConfiguration>();
    mFacade->localRepo()->creator().registerType<DesiredConnectionImpl>();
    mConfig = mFacade->createLocalSingleton<RoadConfiguration>(
        &mCommandLine, UserStorage::create(STORAGE_IN_REGISTRY), GlobalStorage::create(NO_STORAGE));
    mFacade->localRepo()->add(SmartPtr<DomainObject>(mConfig.get()));
    mConfig->sshd = mServer;
    mConfig->setServerAddress(Url_w_SSH_Auth("https://gw.example:443"));
  }
  void TearDown() override
  {
    for (QWidget* window : QApplication::topLevelWidgets()) window->deleteLater();
    if (mApp) settle();
    if (mWish) {
      mWish->onShutdownBegin();
      mWish.reset();
    }
    mRoad.closeConnection();
    if (mConfig) {
      mConfig->onShutdownBegin();
      mConfig.reset();
    }
    mFacade.reset();
    mRoad.release();
    mApp.reset();
    sl::SSHClientKey::setPath("");
    if (mServer) SshTest::TearDown();
  }

  hx::time::LayerTimer mTimer{16};
  norvale::testing::Sshd* mServer = nullptr;
  std::unique_ptr<hx::TiremApplication> mApp;
  ServerRoad mRoad;
  hx::commandLineInterface mCommandLine{std::vector<std::string>{"client"}};
  std::unique_ptr<application::service::DO_Repository> mFacade;
  SmartPtr<RoadConfiguration> mConfig;
  SmartPtr<DesiredConnectionImpl> mWish;
};

TEST_F(SettingsRoad, ANewServerAddressTakenOverWalksTheStatusAreaToASuccessfulTest)
{
  mConfig->setDesiredOnlineState(ONLINE);
  mWish = SmartPtr<DesiredConnectionImpl>(
      dynamic_cast<DesiredConnectionImpl*>(mFacade->instance<DesiredConnection>().get()));
  ASSERT_TRUE(mWish);
  SettingsAdHoc::createAndShow(*mFacade, nullptr);
  settle();
  SettingsAdHoc* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<SettingsAdHoc*>(w)) dialog = d;
  ASSERT_NE(dialog, nullptr);
  QWidget* page = dialog->findChild<SettingsTabConnection*>();
  QLabel* icon = child<QLabel>(*page, "onlineStatusIcon");
  QLabel* text = child<QLabel>(*page, "onlineStatusText");
  // The stored server leads nowhere: the wish keeps connecting.
  ASSERT_TRUE(waitOnMain([&] { return mWish->getCurrentConnectionState() == CONNECTING; }))
      << mWish->getCurrentConnectionState();
  settle();
  EXPECT_EQ(statusPicture(*icon), "busy");

  Walk walk(*mWish, *mRoad.registry->instance<::service::RpcService>(), *icon, *text);
  QListWidget* list = child<QListWidget>(*dialog, "listViewOptions");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(1)).center());
  QLineEdit* field = child<QLineEdit>(*dialog, "lineEditNorvaleServerAddress");
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, "127.0.0.1");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
  QTest::mouseClick(child<QPushButton>(*page, "pushButtonTakeOver"), Qt::LeftButton);
  EXPECT_EQ(mConfig->Configuration_w_Qt::getServerAddress().toString(), "https://127.0.0.1:443/");

  ASSERT_TRUE(waitOnMain([&] { return text->text() == QStringLiteral("Verbindungstest erfolgreich"); }))
      << walk.all() << text->text().toStdString();
  EXPECT_EQ(statusPicture(*icon), "online");
  EXPECT_TRUE(walk.saw("CONNECTING")) << walk.all();
  EXPECT_TRUE(walk.saw("ONLINE busy Registrieren am Server ...")) << walk.all();
  EXPECT_TRUE(walk.saw("ONLINE online Verbindungstest erfolgreich")) << walk.all();
  EXPECT_TRUE(dialog->isVisible()) << "Übernehmen leaves the dialog open";
}

}  // namespace
