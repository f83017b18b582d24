// SFTP access for one session participant over the look-up world's store:
// a home publishes its log-on session resource with the address of an SFTP
// server stand-in, and the reading process offers that address while the
// participant takes part in a scripted session and his resource is in
// sync.
#include "computer/support/ResourceDoubles.h"
#include "computer/support/SessionDoubles.h"
#include "domainmodel/computer/impl/ObserveUsersSFTP_AsLongAsInSession.h"
#include "service/StoreFormat.h"
#include "support/LookupWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

using application::dm::ObserveUsersSFTP_AsLongAsInSession;
using application::testing::CompoundProcess;
using application::testing::FollowedSession;
namespace dm = application::dm;

struct Notifications : hx::delegate::CallBack {
  ~Notifications() override { disconnect_all(); }
  int count = 0;
  void changed() { ++count; }
  int taken()
  {
    const int n = count;
    count = 0;
    return n;
  }
};

class SessionSftpAccess : public application::testing::LookupWorld {
protected:
  static constexpr const char* cFirst = "http://nrv:pw1@127.0.0.1:2222";

  SessionSftpAccess()
  {
    application::testing::registerLookupTypes(homeF);
    homeF.services.registerType(application::testing::StubSftp::cServiceName,
                                SmartPtr<::service::Service>(sftp.get()));
    sftp->set(cFirst, "fp1");
    resource = keep(homeF.facade->createDistributed<dm::WindowsSessionResourceImpl>());
    homeF.facade->instance<dm::LocalWindowsSessionResource>()->mResource =
        SmartPtr<dm::WindowsSessionResource>(resource.get());
    participant = keep(homeF.createUser<dm::LoggedOnUser>("pc-f"));
    main.drain();

    session = SmartPtr<FollowedSession>(new FollowedSession);
    session->setForeign(true);
    session->setObjAddr("home-s/Session~s1");
    if (participant) session->members.insert(participant->getAddr());

    reader.facade->localRepo()->creator().registerType<ObserveUsersSFTP_AsLongAsInSession>();
    observer = keep(reader.facade->createLocal_w_Name<ObserveUsersSFTP_AsLongAsInSession>("sftp-of-f"));
    if (observer) observer->changeSignal().connect(&heard, &Notifications::changed);
  }
  ~SessionSftpAccess() override
  {
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->onShutdownBegin();
    made.clear();
    main.drain();
  }

  CompoundProcess homeF{shared, "home-f"};
  SmartPtr<application::testing::StubSftp> sftp{new application::testing::StubSftp};
  SmartPtr<dm::WindowsSessionResourceImpl> resource;
  SmartPtr<dm::LoggedOnUser> participant;
  SmartPtr<FollowedSession> session;
  SmartPtr<ObserveUsersSFTP_AsLongAsInSession> observer;
  Notifications heard;
};

TEST_F(SessionSftpAccess, TheAddressIsOfferedOnlyWhileThePartakerIsInTheSessionAndHisResourceInSync)
{
  ASSERT_TRUE(observer && participant && resource);
  // The session comes first: nobody to offer an address for yet.
  observer->set(SmartPtr<dm::Session>(session.get()));
  main.drain();
  EXPECT_FALSE(observer->isTargetAvailable());
  EXPECT_EQ(observer->loginNameOfUser(), "TestUser");
  EXPECT_EQ(heard.taken(), 0);

  const std::string key = resource->getAddr();
  std::map<std::string, std::string> published;
  const struct Step {
    const char* what;
    std::function<void()> act;
    int notifications;
    std::string url;  // "": nothing offered
    std::string fingerprint;
  } steps[] = {
      {"the partaker is set: his resource's address",
       [&] { observer->set(dm::LastingUserDescription::createByUser(SmartPtr<dm::User>(participant.get()))); }, 1,
       cFirst, "fp1"},
      {"a new fingerprint alone at the same address is taken silently",
       [&] {
         sftp->set(cFirst, "fp2");
         resource->notifyChange();
       },
       0, cFirst, "fp2"},
      {"a new password at the same host and port is announced",
       [&] { sftp->set("http://nrv:pw2@127.0.0.1:2222", "fp2"); }, 1, "http://nrv:pw2@127.0.0.1:2222", "fp2"},
      {"the partaker leaves the session",
       [&] {
         session->members.clear();
         session->notifyChange();
       },
       1, "", ""},
      {"he comes back",
       [&] {
         session->members.insert(participant->getAddr());
         session->notifyChange();
       },
       1, "http://nrv:pw2@127.0.0.1:2222", "fp2"},
      {"his home is cut off: the resource out of sync",
       [&] {
         published = entry(key);
         published.erase("");
         std::map<std::string, std::string> cut = published;
         cut[application::service::cState] = "HOME_OFFLINE";
         seed(key, cut);
       },
       1, "", ""},
      {"in sync again", [&] { seed(key, published); }, 1, "http://nrv:pw2@127.0.0.1:2222", "fp2"},
      {"the session closes",
       [&] {
         session->open = false;
         session->notifyChange();
       },
       1, "", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    main.drain();
    EXPECT_EQ(heard.taken(), step.notifications);
    EXPECT_EQ(observer->isTargetAvailable(), !step.url.empty());
    EXPECT_TRUE(static_cast<const sl::Url&>(observer->target()).equals(step.url.empty() ? sl::Url() : sl::Url(step.url)))
        << observer->target().toString();
    EXPECT_EQ(observer->target().firstSSHText(), step.fingerprint);
  }
  EXPECT_EQ(observer->loginNameOfUser(), resource->currentLogonName());
}

// A partaker without a resource to be found: nothing known, nothing
// announced.
TEST_F(SessionSftpAccess, AFailedLookUpWithNoResourceKnownDoesNothing)
{
  ASSERT_TRUE(observer);
  observer->set(SmartPtr<dm::Session>(session.get()));
  main.drain();
  heard.taken();
  const SmartPtr<dm::LastingUserDescription> nobody(new dm::LastingUserDescription);
  nobody->userIdentity(dm::Identity("home-x/LoggedOnUser~none"));
  session->members.insert("home-x/LoggedOnUser~none");
  observer->set(nobody);
  main.drain();
  EXPECT_EQ(heard.taken(), 0);
  EXPECT_FALSE(observer->isTargetAvailable());
  EXPECT_EQ(observer->loginNameOfUser(), "TestUser");
}

}  // namespace
