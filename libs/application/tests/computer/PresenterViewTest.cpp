// The view of the presenting user over the look-up world's store: three
// more homes publish log-on session resources with VNC addresses of their
// own (a customer on "pc-u" without system privileges, a customer on
// "pc-y" with them, a supporter on a computer of his own). A scripted
// session names presenter, controller and members; the views follow it
// through the real finds and resource views and drive the endpoint facade
// of the real "RemoteAccessClientService" over a journal VNC endpoint.
#include "computer/support/ResourceDoubles.h"
#include "computer/support/SessionDoubles.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/RemoteAccessToShowingUser.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/log/RecorderEntity.h"
#include "remoteAccess/RemoteAccessClientService.h"
#include "remoteAccess/RemoteAccessEndpoint.h"
#include "remoteAccess/support/EndpointDoubles.h"
#include "support/LookupWorld.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <string>
#include <vector>

namespace {

using application::dm::RemoteAccessToShowingUser;
using application::testing::CompoundProcess;
using application::testing::FollowedSession;
using application::testing::StubVnc;
using service::testing::Journal;
using service::testing::MadeEndpoints;
namespace dm = application::dm;

// The text the journal endpoint writes for an address.
std::string urlShown(const std::string& url) { return sl::Url(url).toString(); }

class PresenterView : public application::testing::LookupWorld {
protected:
  PresenterView()
  {
    MadeEndpoints::reset(&journal);
    for (CompoundProcess* home : {&homeU, &homeY, &homeT}) application::testing::registerLookupTypes(*home);
    homeY.os->system = true;
    userU = customerOn(homeU, "pc-u", vncU, "u", 5911);
    userY = customerOn(homeY, "pc-y", vncY, "y", 5912);
    publish(homeT, vncT, "t", 5913);
    supporterT = keep(homeT.createUser<application::testing::SupporterKind>("pc-t"));
    if (supporterT) supporterT->computerUUID(dm::UUID(std::string("uuid-t")));
    main.drain();

    session = SmartPtr<FollowedSession>(new FollowedSession);
    session->setForeign(true);
    session->setObjAddr("home-s/Session~s1");
    session->name = dm::SessionNameIdentity("12345678");
    if (supporterT) session->members.insert(supporterT->getAddr());
    if (userU) session->members.insert(userU->getAddr());
  }
  ~PresenterView() override
  {
    // Before the homes of this fixture go with their repositories.
    for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->onShutdownBegin();
    made.clear();
    main.drain();
  }

  void publish(CompoundProcess& home, SmartPtr<StubVnc>& vnc, const std::string& tag, int port)
  {
    vnc = SmartPtr<StubVnc>(new StubVnc);
    home.services.registerType(StubVnc::cServiceName, SmartPtr<::service::Service>(vnc.get()));
    vnc->set("vnc://127.0.0.1:" + std::to_string(port), "vnc://srv-" + tag + ":" + std::to_string(port));
    const SmartPtr<dm::WindowsSessionResourceImpl> resource =
        keep(home.facade->createDistributed<dm::WindowsSessionResourceImpl>());
    home.facade->instance<dm::LocalWindowsSessionResource>()->mResource =
        SmartPtr<dm::WindowsSessionResource>(resource.get());
    main.drain();
  }
  // A customer working on `computer`, signed on there, with his resource.
  SmartPtr<dm::LoggedOnUser> customerOn(CompoundProcess& home, const std::string& computer, SmartPtr<StubVnc>& vnc,
                                        const std::string& tag, int port)
  {
    publish(home, vnc, tag, port);
    const SmartPtr<dm::LoggedOnUser> made = keep(home.createUser<dm::LoggedOnUser>(computer));
    main.drain();
    const SmartPtr<dm::Computer> pc = obtain<dm::Computer>(home, "Computer~" + computer, true);
    if (pc && made) pc->signOn(made);
    main.drain();
    return made;
  }
  // The process's view of the session for its user, as the repository
  // makes it, with the facade's VNC endpoint made at once so that every
  // disconnect shows in the journal.
  SmartPtr<RemoteAccessToShowingUser> viewIn(CompoundProcess& home, const SmartPtr<dm::User>& own)
  {
    home.services.registerType<::service::RemoteAccessClientService>();
    home.services.registerType<::service::testing::JournalVncClientService>();
    auto& local = home.facade->localRepo()->creator();
    local.registerType<RemoteAccessToShowingUser>();
    local.registerType<dm::ComputerResources>();
    local.registerType<dm::SupporterResources>();
    const SmartPtr<RemoteAccessToShowingUser> view = keep(dm::checkedCast<RemoteAccessToShowingUser>(
        home.facade->instanceOfCurrentResource(SmartPtr<dm::Session>(session.get()), own)));
    if (view && view->remoteAccessEndpoint())
      dynamic_cast<::service::RemoteAccessEndpoint&>(*view->remoteAccessEndpoint()).tryCreateVncEndpoint();
    main.drain();
    return view;
  }

  Journal journal;
  CompoundProcess homeU{shared, "home-u"};
  CompoundProcess homeY{shared, "home-y"};
  CompoundProcess homeT{shared, "home-t"};
  SmartPtr<StubVnc> vncU, vncY, vncT;
  SmartPtr<dm::LoggedOnUser> userU, userY;
  SmartPtr<application::testing::SupporterKind> supporterT;
  SmartPtr<FollowedSession> session;
};

// The endpoint calls of one step, read back as the last address of each
// connect ("" when that connect was not made) and whether the step ended
// disconnected.
struct Calls {
  std::string appsharing, clipboard, pointer;
  bool endsDisconnected = false;
  std::size_t count = 0;

  static Calls of(const Journal& journal, std::size_t first, const std::string& endpoint)
  {
    Calls calls;
    const std::string head = endpoint + ": ";
    for (std::size_t i = first; i < journal.size(); ++i) {
      if (journal[i].rfind(head, 0) != 0) continue;
      const std::string call = journal[i].substr(head.size());
      const std::size_t blank = call.find(' ');
      const std::string name = call.substr(0, blank);
      const std::string url = blank == std::string::npos ? std::string() : call.substr(blank + 1);
      ++calls.count;
      calls.endsDisconnected = name == "disconnectAll";
      if (name == "connectAppsharing") calls.appsharing = url;
      if (name == "connectClipboard") calls.clipboard = url;
      if (name == "connectPointerMouse") calls.pointer = url;
    }
    return calls;
  }
};

TEST_F(PresenterView, FollowsPresenterAndControllerAndDrivesTheEndpoint)
{
  ASSERT_TRUE(userU && userY && supporterT);
  // The customer's own view first, so its endpoint is "vnc1".
  const SmartPtr<RemoteAccessToShowingUser> customer = viewIn(homeU, SmartPtr<dm::User>(userU.get()));
  const SmartPtr<RemoteAccessToShowingUser> support = viewIn(homeT, SmartPtr<dm::User>(supporterT.get()));
  ASSERT_TRUE(customer && support);
  ASSERT_EQ(MadeEndpoints::gVnc.size(), 2u);

  const std::string T = supporterT->getAddr(), U = userU->getAddr(), Y = userY->getAddr();
  enum View { None, Computer, Supporter, Same };
  struct Step {
    const char* what;
    const SmartPtr<RemoteAccessToShowingUser>* viewer;
    std::string presenter, controller;
    bool supporterTakesPart;
    View view;
    std::string appsharing, clipboard, pointer;  // the last address since the step; "": not called
    bool endsDisconnected, secure, controls;
  };
  const std::string localT = urlShown("vnc://127.0.0.1:5913"), srvU = urlShown("vnc://srv-u:5911"),
                    srvY = urlShown("vnc://srv-y:5912");
  const Step steps[] = {
      {"the customer presents: no view of his own screen", &customer, U, "", true, None, "", "", "", true, false,
       false},
      {"nobody presents", &support, "", "", true, None, "", "", "", true, false, false},
      {"the supporter presents: his own resource, its local addresses", &support, T, "", true, Supporter, localT,
       localT, localT, false, false, false},
      {"nobody presents again", &support, "", "", true, None, "", "", "", true, false, false},
      {"a presenter with a resource of system privileges only", &support, Y, "", true, Computer, srvY, "", "", false,
       true, false},
      {"nobody presents again", &support, "", "", true, None, "", "", "", true, false, false},
      {"a presenter without system privileges: all three connects", &support, U, "", true, Computer, srvU, srvU, srvU,
       false, false, false},
      {"the same presenter again: nothing new", &support, U, "", true, Same, "", "", "", false, false, false},
      {"the supporter takes control: the same addresses again", &support, U, T, true, Same, srvU, srvU, srvU, false,
       false, true},
      {"the supporter leaves the session: all emptied", &support, U, T, false, None, "", "", "", true, false, false},
  };
  SmartPtr<dm::CurrentResource> previous;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const RemoteAccessToShowingUser& view = **step.viewer;
    const std::size_t first = journal.size();
    session->presenter = dm::UserIdentity(step.presenter);
    session->controller = dm::UserIdentity(step.controller);
    if (step.supporterTakesPart)
      session->members.insert(T);
    else
      session->members.erase(T);
    session->notifyChange();
    main.drain();

    const Calls calls = Calls::of(journal, first, step.viewer == &customer ? "vnc1" : "vnc2");
    EXPECT_EQ(calls.appsharing, step.appsharing);
    EXPECT_EQ(calls.clipboard, step.clipboard);
    EXPECT_EQ(calls.pointer, step.pointer);
    EXPECT_EQ(calls.endsDisconnected, step.endsDisconnected);
    if (step.view == Same && step.appsharing.empty()) {
      EXPECT_EQ(calls.count, 0u) << "the endpoint was driven";
    }
    const SmartPtr<dm::CurrentResource> resource = view.presenterResource();
    switch (step.view) {
    case None:
      EXPECT_FALSE(resource);
      break;
    case Computer:
      EXPECT_TRUE(dynamic_cast<dm::ComputerResources*>(resource.get()));
      EXPECT_NE(resource.get(), previous.get());
      break;
    case Supporter:
      EXPECT_TRUE(dynamic_cast<dm::SupporterResources*>(resource.get()));
      break;
    case Same:
      EXPECT_EQ(resource.get(), previous.get()) << "a new view was requested";
      break;
    }
    previous = resource;
    const bool inSession = step.supporterTakesPart || step.viewer == &customer;
    EXPECT_EQ(view.presenterIsAvailable(), inSession && !step.presenter.empty());
    EXPECT_EQ(view.presenterHasAccessToSecureScreen(), step.secure);
    EXPECT_EQ(view.iAmControler(), step.controls);
    EXPECT_EQ(view.iAmShower(), step.viewer == &customer || (inSession && step.presenter == T));
    if (view.presenterIsAvailable()) {
      const SmartPtr<dm::User> presenter = step.presenter == U ? SmartPtr<dm::User>(userU.get())
                                           : step.presenter == Y ? SmartPtr<dm::User>(userY.get())
                                                                 : SmartPtr<dm::User>(supporterT.get());
      EXPECT_EQ(view.info(), presenter->displayName());
      EXPECT_EQ(view.lifeSignOfCurrentPresenter(), presenter->lifeSign());
    } else {
      EXPECT_EQ(view.info(), "12345678");
      EXPECT_EQ(view.lifeSignOfCurrentPresenter(), 0x400000u);
    }
  }
}

// A presenter who gives way before the view of his resources arrived:
// that view comes after the new presenter's and must not replace it, or the
// endpoint would show the former presenter's screen.
TEST_F(PresenterView, AViewThatArrivesForAFormerPresenterIsDropped)
{
  ASSERT_TRUE(supporterT && userY);
  const SmartPtr<RemoteAccessToShowingUser> view = viewIn(homeT, SmartPtr<dm::User>(supporterT.get()));
  ASSERT_TRUE(view);
  session->presenter = dm::UserIdentity(userY->getAddr());
  session->notifyChange();
  // On until the view of his computer is asked for, not yet delivered.
  while (!(view->presenterIsAvailable() && !view->hasCurrentPresenterReallyChanged()) && main.runOne()) {
  }
  ASSERT_TRUE(view->presenterIsAvailable());
  ASSERT_FALSE(view->presenterResource());
  const std::size_t first = journal.size();
  session->presenter = dm::UserIdentity(supporterT->getAddr());
  session->notifyChange();
  main.drain();
  EXPECT_TRUE(dynamic_cast<dm::SupporterResources*>(view->presenterResource().get()));
  EXPECT_EQ(Calls::of(journal, first, "vnc1").appsharing, urlShown("vnc://127.0.0.1:5913"));
}

// Without a presenter a session action reports sl_ConnectionClosed once,
// after the call returned, and reaches no resource.
TEST_F(PresenterView, AnActionWithoutPresenterReportsConnectionClosedAfterTheCall)
{
  ASSERT_TRUE(supporterT);
  const SmartPtr<RemoteAccessToShowingUser> view = viewIn(homeT, SmartPtr<dm::User>(supporterT.get()));
  ASSERT_TRUE(view);
  session->members.insert(supporterT->getAddr());
  session->notifyChange();
  main.drain();
  ASSERT_FALSE(view->presenterIsAvailable());
  EXPECT_EQ(view->session(), "home-s/Session~s1");
  EXPECT_EQ(view->info(), "12345678");

  bool returned = false;
  std::vector<hx::ErrorID> errors;
  int done = 0;
  const auto failure = [&](hx::ErrorID error) {
    EXPECT_TRUE(returned) << "reported inside the call";
    errors.push_back(error);
  };
  const std::size_t before = shared.calls().size();
  view->logoff([&] { ++done; }, failure);
  view->reboot("jetzt", 5, [&] { ++done; }, failure);
  returned = true;
  main.drain();
  EXPECT_EQ(done, 0);
  EXPECT_EQ(errors, (std::vector<hx::ErrorID>{hx::sl_ConnectionClosed, hx::sl_ConnectionClosed}));
  EXPECT_EQ(shared.calls().size(), before) << "the store was asked";
}

// The presenter's resource changes: the view hears it and connects the
// endpoint to the new address; the presenter's description comes from the
// session only while the own user takes part.
TEST_F(PresenterView, ANewAddressOfThePresentersResourceReachesTheEndpoint)
{
  ASSERT_TRUE(supporterT && userU);
  const SmartPtr<RemoteAccessToShowingUser> view = viewIn(homeT, SmartPtr<dm::User>(supporterT.get()));
  ASSERT_TRUE(view);
  session->presenter = dm::UserIdentity(userU->getAddr());
  session->presenterDescription = dm::LastingUserDescription::createByUser(SmartPtr<dm::User>(userU.get()));
  session->notifyChange();
  main.drain();
  ASSERT_TRUE(view->presenterResource());
  EXPECT_EQ(view->currentPresenter().get(), session->presenterDescription.get());

  const std::size_t first = journal.size();
  vncU->set("vnc://127.0.0.1:5921", "vnc://srv-u:5921");
  main.drain();
  const Calls calls = Calls::of(journal, first, "vnc1");
  EXPECT_EQ(calls.appsharing, urlShown("vnc://srv-u:5921"));
  EXPECT_EQ(calls.clipboard, urlShown("vnc://srv-u:5921"));
  EXPECT_FALSE(calls.endsDisconnected);

  session->members.erase(supporterT->getAddr());
  session->notifyChange();
  main.drain();
  EXPECT_FALSE(view->currentPresenter());
  EXPECT_TRUE(Calls::of(journal, first, "vnc1").endsDisconnected);
}

// The recording control over the real view: it starts once a presenter
// is there, pauses while none is and goes on when he is back, all through
// the view's endpoint (recording always goes to its URP endpoint).
TEST_F(PresenterView, TheRecordingFollowsThePresenterTheViewFinds)
{
  ASSERT_TRUE(supporterT && userU);
  homeT.services.registerType<::service::testing::JournalUrpClientService>();
  const SmartPtr<RemoteAccessToShowingUser> view = viewIn(homeT, SmartPtr<dm::User>(supporterT.get()));
  ASSERT_TRUE(view);
  const auto paths = boost::make_shared<dm::LogPaths>(logs, SmartPtr<dm::Session>(session.get()));
  const SmartPtr<dm::RecorderEntity> recorder(new dm::RecorderEntity);
  keep(recorder);
  recorder->set(SmartPtr<dm::RemoteAccess>(view.get()));
  recorder->set(dm::RecorderEntity::AUTOMATIC);
  recorder->set(paths);
  recorder->onCreationDone();
  main.drain();
  const auto recorded = [&](std::size_t first) {
    Journal lines;
    for (std::size_t i = first; i < journal.size(); ++i)
      if (journal[i].find("Recording") != std::string::npos) lines.push_back(journal[i]);
    return lines;
  };
  EXPECT_EQ(recorder->state(), dm::RecorderEntity::NOT_STARTED);
  EXPECT_TRUE(recorded(0).empty());

  const struct {
    const char* what;
    std::string presenter;
    std::string line;
    dm::RecorderEntity::RecorderState state;
  } steps[] = {
      {"a presenter comes", userU->getAddr(),
       "urp1: startRecording " + paths->recordingFile().GetCanonicalPath() + " " +
           paths->embeddedPlayer().GetCanonicalPath(),
       dm::RecorderEntity::RECORDING},
      {"he stops presenting", "", "urp1: pauseRecording", dm::RecorderEntity::PAUSED},
      {"he presents again", userU->getAddr(), "urp1: resumeRecording", dm::RecorderEntity::RECORDING},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const std::size_t first = journal.size();
    session->presenter = dm::UserIdentity(step.presenter);
    session->notifyChange();
    main.drain();
    EXPECT_EQ(recorded(first), Journal{step.line});
    EXPECT_EQ(recorder->state(), step.state);
  }
  recorder->finallyStop();
  main.drain();
}

}  // namespace
