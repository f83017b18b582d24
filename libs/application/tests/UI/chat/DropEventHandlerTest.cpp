// Files dropped onto a session window: which drags are accepted, and what
// reaches the assigned supporter's "downloadFrom" (as the customer's RPC
// link sends it to the supporter's process): the user, the session and the
// SFTP paths in the order of the drop.
#include "support/ChatWorld.h"
#include "support/DialogTesting.h"

#pragma push_macro("emit")
#undef emit
#include "computer/support/ResourceDoubles.h"
#include "domainmodel/user/LoggedOnUser.h"
#include "support/SharedStore.h"
#include "support/StoreClient.h"
#include "support/UserWorld.h"
#pragma pop_macro("emit")

#include "presentation/UI/DropEventHandler.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include <boost/json.hpp>

namespace {

using namespace application::testing;

struct Dropping {
  Dropping()
  {
    a.facade->distributedDO_Repo()->creator().registerType<application::dm::LoggedOnUser>();
    sftp->shown = "/home/kunde/";
    a.services.registerType("SFTP_ServerService", SmartPtr<::service::Service>(sftp.get()));
    me = a.createUser<application::dm::LoggedOnUser>();
    const SmartPtr<SupporterKind> home = b.createUser<SupporterKind>("pc-supporter");
    letRun();
    Answer answer;
    a.facade->distributedDO_Repo()->find(home->getAddr(), answer.onObject(), answer.onError());
    for (int i = 0; i < 20 && answer.calls == 0; ++i) letRun(10);
    supporterCopy = answer.as<application::dm::Supporter>();
    supporterAddr = home->getAddr();
    session->participants.clear();
    model->session = SmartPtr<application::dm::Session>(session.get());
    model->supporter = supporterCopy;
    handler = std::make_unique<DropEventHandler>(a.facade.get(),
                                                 SmartPtr<application::dm::InquiryRdModelProjection>(model.get()), me);
  }
  ~Dropping() { handler.reset(); }

  bool dragAccepted(QMimeData& data)
  {
    QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.ignore();
    handler->dragEnterEvent(&event);
    return event.isAccepted();
  }
  void drop(const QList<QUrl>& urls)
  {
    QMimeData data;
    data.setUrls(urls);
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    handler->dropEvent(&event);
    letRun();
  }
  // The "downloadFrom" calls the customer's link sent, their parameters.
  std::vector<std::string> downloads() const
  {
    std::vector<std::string> sent;
    for (const auto& call : a.rpc->calls)
      if (call.addr.find("::downloadFrom") != std::string::npos) sent.push_back(call.params);
    return sent;
  }

  SharedStore shared;
  UserProcess a{shared, "home-a"};
  UserProcess b{shared, "home-b"};
  SmartPtr<StubSftp> sftp{new StubSftp};
  SmartPtr<application::dm::LoggedOnUser> me;
  SmartPtr<application::dm::Supporter> supporterCopy;
  std::string supporterAddr;
  SmartPtr<ChatSession> session{new ChatSession};
  SmartPtr<ChatRdModel> model{new ChatRdModel};
  std::unique_ptr<DropEventHandler> handler;
};

TEST(DropEventHandler, OnlyUriListsDuringAnOpenSessionInSyncAreAccepted)
{
  inDialogApplication([] {
    Dropping d;
    QMimeData text;
    text.setText("nur Text");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/home/kunde/a.txt")});
    EXPECT_FALSE(d.dragAccepted(text));
    EXPECT_TRUE(d.dragAccepted(files));
    d.session->inSync = false;
    EXPECT_FALSE(d.dragAccepted(files));
    d.drop({QUrl::fromLocalFile("/home/kunde/a.txt")});
    d.session->inSync = true;
    d.model->session = SmartPtr<application::dm::Session>();
    EXPECT_FALSE(d.dragAccepted(files));
    d.drop({QUrl::fromLocalFile("/home/kunde/a.txt")});
    EXPECT_TRUE(d.downloads().empty());
  });
}

TEST(DropEventHandler, ThreeFilesReachTheSupporterInTheirOrder)
{
  inDialogApplication([] {
    Dropping d;
    ASSERT_TRUE(d.supporterCopy);
    d.drop({QUrl::fromLocalFile("/home/kunde/Bericht für Müller.pdf"), QUrl::fromLocalFile("/etc/passwd"),
            QUrl::fromLocalFile("/home/kunde/Ordner/")});
    const std::vector<std::string> sent = d.downloads();
    ASSERT_EQ(sent.size(), 1u);
    const boost::json::array params = boost::json::parse(sent.front()).as_array();
    ASSERT_GE(params.size(), 3u);
    EXPECT_EQ(params[0].as_string(), d.me->userIdentity());
    EXPECT_EQ(params[1].as_string(), "Session~s1");
    const boost::json::array paths = params[2].as_array();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0].as_string(), "/share/Bericht für Müller.pdf");
    EXPECT_EQ(paths[1].as_string(), "") << "not offered: an empty entry in its place";
    EXPECT_EQ(paths[2].as_string(), "/share/Ordner") << "a folder without its trailing slash";
    EXPECT_EQ(d.a.rpc->calls.back().addr.rfind(d.supporterAddr, 0), 0u);
  });
}

TEST(DropEventHandler, WithoutAnAssignedSupporterNothingIsSent)
{
  inDialogApplication([] {
    Dropping d;
    d.model->supporter = SmartPtr<application::dm::Supporter>();
    d.drop({QUrl::fromLocalFile("/home/kunde/a.txt")});
    EXPECT_TRUE(d.downloads().empty());
  });
}

TEST(DropEventHandler, LocalPathsLoseOneTrailingSlashAndNonFilesAreEmpty)
{
  inDialogApplication([] {
    Dropping d;
    std::vector<std::string> paths;
    d.handler->processDropEvent(&paths, {QUrl::fromLocalFile("/tmp/x/"), QUrl("https://example.org/a"),
                                         QUrl::fromLocalFile("/tmp/ü€")});
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/x", "", "/tmp/ü€"}));
  });
}

}  // namespace
