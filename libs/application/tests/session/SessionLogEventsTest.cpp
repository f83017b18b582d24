// A support session's log events: the event value's text, the two routes
// (this program's own chats for a hidden recording, the owner's posting for
// everybody otherwise), a copy's hand-over to the owner and what is refused,
// the participants' roles, and the events that tell why the presenter
// disappeared.
#include "computer/support/ResourceDoubles.h"
#include "domainmodel/DomainObjectCast.h"
#include "domainmodel/computer/Computer.h"
#include "domainmodel/computer/LocalWindowsSessionResource.h"
#include "domainmodel/computer/impl/ComputerResources.h"
#include "domainmodel/computer/impl/RemoteAccessToShowingUser.h"
#include "domainmodel/computer/impl/SupporterResources.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogEvent.h"
#include "domainmodel/log/LogEventService.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/LifeSignOfUser.h"
#include "presentation/ArgCoder.h"
#include "presentation/JsonError.h"
#include "presentation/JsonMessage.h"
#include "support/LogCapture.h"
#include "support/SessionEndWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace application::testing {
namespace {

using dm::LogEvent;
using dm::SessionImpl;

std::string eventText(const LogEvent& event)
{
  sl::JsonMessage message;
  event.serialize(message);
  return message.asCompactString();
}

LogEvent readEvent(const std::string& text, LogEvent into = LogEvent())
{
  sl::JsonMessage message;
  message.reset(text);
  into.deserialize(message);
  return into;
}

TEST(LogEventText, TheIdThenTheParametersAsOneArrayOfStrings)
{
  const struct {
    LogEvent event;
    const char* golden;
  } cases[] = {
      {LogEvent(dm::LOG_SESSION_START, {"J\xc3\xbcrgen M\xc3\xbcller", "ROLE_SUPPORTER"}),
       "[4,[\"J\xc3\xbcrgen M\xc3\xbcller\",\"ROLE_SUPPORTER\"]]"},
      {LogEvent(dm::LOG_RECORDING_STOPPED, {"2", "1024", "a.swf", "a.html"}),
       "[41,[\"2\",\"1024\",\"a.swf\",\"a.html\"]]"},
      {LogEvent(dm::LOG_SESSION_CLOSE, {}), "[5,[]]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eventText(c.event), c.golden);
    const LogEvent back = readEvent(c.golden, LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"old", "values"}));
    EXPECT_EQ(back.id, c.event.id) << c.golden;
    EXPECT_EQ(back.params, c.event.params) << c.golden;
  }
  // As a copy hands it to the owner, the argument text of "logToSession"
  // is the event's own text.
  EXPECT_EQ(std::string(sl::Args(LogEvent(dm::LOG_SESSION_CLOSE, {"Anna"}))), "[5,[\"Anna\"]]");
}

TEST(LogEventText, ATextOfTheWrongShapeThrowsAndLeavesTheEvent)
{
  for (const char* broken : {"[4]", "[\"4\",[]]", "[4,[1]]", "[4,\"x\"]", "[]"}) {
    LogEvent event(dm::LOG_SESSION_PRESENT_STOP, {"kept"});
    sl::JsonMessage message;
    message.reset(broken);
    EXPECT_ANY_THROW(event.deserialize(message)) << broken;
    EXPECT_EQ(event.id, dm::LOG_SESSION_PRESENT_STOP) << broken;
    EXPECT_EQ(event.params, std::vector<std::string>{"kept"}) << broken;
  }
}

class SessionLogEvents : public SessionEndWorld {
protected:
  // The copy's own call of the owner's "logToSession", until answered.
  std::vector<std::string> logFromCopy(const SmartPtr<SessionImpl>& copy, const LogEvent& event)
  {
    CallAnswers answers;
    copy->invoke("logToSession", &SessionImpl::logToSession, event,
                 boost::function<void()>([&answers] { answers.got.push_back("ok"); }), answers.err());
    main.drain();
    route();
    return answers.got;
  }
};

TEST_F(SessionLogEvents, AHiddenRecordingsEventsStayInTheOwnersTwoChatsAnOpenOneGoesToEverybody)
{
  for (const bool hidden : {true, false}) {
    SessionSettings settings;
    settings.recordingHidden = hidden;
    const SmartPtr<SessionImpl> session = open(settings);
    ASSERT_TRUE(session);
    RecorderDouble& recorder = recorderOf(session);
    const char* route = hidden ? "local " : "";
    const struct {
      bool recording, paused;
      int id;
    } steps[] = {{true, false, 40}, {true, true, 42}, {true, false, 43}, {false, false, 41}};
    for (const auto& step : steps) {
      postings.clear();
      recorder.show(step.recording, step.paused);
      main.drain();
      const std::string event = std::to_string(step.id) + " ";
      EXPECT_EQ(seen("inquiry " + std::string(route) + event).size(), 1u) << hidden << " " << step.id;
      EXPECT_EQ(seen("session " + std::string(route) + event).size(), 1u) << hidden << " " << step.id;
      // The other route carries nothing.
      EXPECT_TRUE(seen(std::string("session ") + (hidden ? "" : "local ") + event).empty()) << step.id;
    }
    const std::vector<std::string>& all = details(sessionChat);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& d) { return d.rfind("System|40|0|0|", 0) == 0; }),
              1);
  }
}

TEST_F(SessionLogEvents, ACopyCutOutOfSyncDropsItsEventWithOneWarning)
{
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  const SmartPtr<SessionImpl> copy = keep(copyOf(session));
  ASSERT_TRUE(copy);
  copy->removeState(dm::DistributedDO_Base::ENTRY_ALIVE);
  norvale::testing::LogCapture log;
  customer.facade->instance<dm::LogEventService>()->mLogEvent(LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"Anna"}));
  main.drain();
  route();
  EXPECT_TRUE(seen("session 22").empty());
  const auto warnings = log.linesWith("Session::logToSession");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings.front().text.find(hx::toString(hx::sl_ObjectWasRemoved)), std::string::npos)
      << warnings.front().text;
  EXPECT_EQ(logFromCopy(copy, LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"Bert"})),
            std::vector<std::string>{std::to_string(static_cast<int>(hx::sl_ObjectWasRemoved))});
  EXPECT_TRUE(seen("session 22").empty());
}

TEST_F(SessionLogEvents, AnOwnerInItsEndStillPostsACopysEventAndAClosedOneRefusesIt)
{
  // The customer's program may log into the session of its participant.
  const SmartPtr<dm::LoggedOnUser> anna = keep(customer.createUser<dm::LoggedOnUser>("pc-c"));
  main.drain();
  join(SmartPtr<dm::User>(anna.get()), -30);
  SessionSettings settings;
  settings.endComments = true;
  settings.comments = {endComment(30, 2)};
  const SmartPtr<SessionImpl> session = open(settings);
  ASSERT_TRUE(session);
  const SmartPtr<SessionImpl> copy = keep(copyOf(session));
  ASSERT_TRUE(copy);
  session->close(session->localCaller(), SessionImpl::Result(), SessionImpl::Failure());
  main.drain();
  ASSERT_EQ(session->state(), dm::SESSION_COLLECTING_COMMENTS);
  EXPECT_EQ(logFromCopy(copy, LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"Anna"})), std::vector<std::string>{"ok"});
  EXPECT_EQ(seen("session 22 "), std::vector<std::string>{"Anna"});
  session->ignoreRemainingComments();
  main.drain();
  ASSERT_EQ(session->state(), dm::SESSION_CLOSED);
  EXPECT_EQ(logFromCopy(copy, LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"Bert"})),
            std::vector<std::string>{std::to_string(static_cast<int>(hx::sl_WrongState))});
  EXPECT_EQ(seen("session 22 "), std::vector<std::string>{"Anna"});
}

TEST_F(SessionLogEvents, AParticipantIsLoggedWithItsRole)
{
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  const SmartPtr<dm::LoggedOnUser> anna = keep(customer.createUser<dm::LoggedOnUser>("pc-c"));
  main.drain();
  const auto annaEntry = dm::ClientInInquiryDescription::createByUser(SmartPtr<dm::User>(anna.get()));
  const auto supporterDescription = dm::LastingUserDescription::createByUser(SmartPtr<dm::User>(supporter.get()));
  const std::string annaName = anna->displayName();
  const std::string ownerName = supporter->displayName();
  const struct {
    std::function<void()> log;
    std::string expected;  // empty: nothing
  } cases[] = {
      {[&] { session->logUserEvent(supporterDescription, dm::LOG_SESSION_PRESENT_STOP); },
       "System|22|" + ownerName + "|ROLE_SUPPORTER"},
      {[&] { session->logUserEvent(annaEntry->lastingUserDescription(), dm::LOG_SESSION_PRESENT_STOP); },
       "System|22|" + annaName + "|ROLE_CLIENT"},
      {[&] { session->logUserEvent(session->sessionOwner(), dm::LOG_SESSION_PRESENT_STOP); },
       "System|22|" + ownerName + "|ROLE_SUPPORTER"},
      {[&] { session->logUserEvent(annaEntry, dm::LOG_SESSION_PRESENT_STOP); },
       "System|22|" + annaName + "|ROLE_CLIENT"},
      {[&] { session->logUserEvent(SessionImpl::DescriptionPtr(), dm::LOG_SESSION_PRESENT_STOP); }, ""},
      {[&] { session->logUserEvent(SessionImpl::OwnerPtr(), dm::LOG_SESSION_PRESENT_STOP); }, ""},
      {[&] { session->logUserEvent(SmartPtr<dm::ClientInInquiryDescription>(), dm::LOG_SESSION_PRESENT_STOP); }, ""},
      {[&] { session->logUserEvent(SessionImpl::OwnerPtr(new dm::OwnerOfInquiryDescription), dm::LOG_SESSION_PRESENT_STOP); },
       ""},
  };
  int row = 0;
  for (const auto& c : cases) {
    const std::size_t before = details(sessionChat).size();
    c.log();
    main.drain();
    const std::vector<std::string>& all = details(sessionChat);
    if (c.expected.empty()) {
      EXPECT_EQ(all.size(), before) << row;
    } else {
      ASSERT_EQ(all.size(), before + 1) << row;
      EXPECT_EQ(all.back(), c.expected) << row;
    }
    ++row;
  }
}

// Why the presenter disappeared, by the presenting user's life sign and
// whether the presenter still reaches the secure screens.
TEST_F(SessionLogEvents, TheLifeSignOfThePresenterTellsWhyItDisappeared)
{
  SessionSettings presentation;
  presentation.startedAs = 1;
  const SmartPtr<SessionImpl> session = open(presentation);
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->currentPresentingParticipant());
  const SmartPtr<SecureScreenView> view(new SecureScreenView);
  session->set(SmartPtr<dm::RemoteAccess>(view.get()));
  using namespace dm;
  const struct {
    std::uint32_t main, sub;
    bool secure;
    int event;  // 0: none
  } cases[] = {
      {Disconnected, Reboot | LoggedOff, false, 44},
      {Disconnected, LoggedOff, true, 45},
      {Disconnected, 0, false, 46},
      {LoginScreen, 0, false, 47},
      {LoginScreen, 0, true, 0},
      {SecurityScreen, 0, false, 48},
      {SecurityScreen, 0, true, 0},
      {ActiveDesktop, 0, false, 0},
  };
  for (const auto& c : cases) {
    supporter->setMainLifeSign(ActiveDesktop);
    main.drain();
    view->secure = c.secure;
    postings.clear();
    supporter->setMainLifeSign(c.main);
    if (c.sub) supporter->setSubLifeSign(c.sub);
    main.drain();
    const std::string where = std::to_string(c.main) + "/" + std::to_string(c.sub) + "/" + std::to_string(c.secure);
    std::vector<std::string> events;
    for (int id = 44; id <= 48; ++id)
      for (std::size_t n = seen("session " + std::to_string(id) + " ").size(); n > 0; --n) events.push_back(std::to_string(id));
    EXPECT_EQ(events, c.event ? std::vector<std::string>{std::to_string(c.event)} : std::vector<std::string>{}) << where;
    if (c.event) {
      EXPECT_EQ(details(sessionChat).back(),
                "System|" + std::to_string(c.event) + "|" + supporter->displayName() + "|ROLE_SUPPORTER");
      // Each further change that still matches tells it again.
      supporter->notifyChange();
      main.drain();
      EXPECT_EQ(seen("session " + std::to_string(c.event) + " ").size(), 2u) << where;
    }
  }
}

// The same report with the view of the presenting user that the session
// takes for its supporter, not a stand-in: customers present whose
// computers publish their log-on session resources, one program without
// system privileges ("pc-c") and one with them ("pc-d"), which reaches the
// log-in and security screens.
class PresenterSeenThroughTheSupportersView : public SessionLogEvents {
protected:
  PresenterSeenThroughTheSupportersView()
  {
    for (SessionProcess* p : {&owner, &customer, &other})
      p->facade->serverDO_Repo()->creator().registerType<dm::Computer>();
    service::DomainObjectCreator& local = owner.facade->localRepo()->creator();
    local.registerType<dm::RemoteAccessToShowingUser>();
    local.registerType<dm::ComputerResources>();
    local.registerType<dm::SupporterResources>();
    // The supporter's program looked its computer up under the host's name
    // before the type was known here, and that record stays unanswered in
    // this process; from now on it goes by a name of its own.
    owner.config->setComputerIdentity(dm::ComputerIdentity("pc-s"), "secret-s");
    other.os->system = true;
    anna = customerOn(customer, "pc-c", 5931);
    dora = customerOn(other, "pc-d", 5932);
  }

  // A customer signed on at `computer`, whose program publishes its log-on
  // session resource with a VNC address.
  SmartPtr<dm::LoggedOnUser> customerOn(SessionProcess& home, const std::string& computer, int port)
  {
    const SmartPtr<StubVnc> vnc(new StubVnc);
    home.services.registerType(StubVnc::cServiceName, SmartPtr<::service::Service>(vnc.get()));
    vnc->set("vnc://127.0.0.1:" + std::to_string(port), "vnc://srv:" + std::to_string(port));
    const SmartPtr<dm::WindowsSessionResourceImpl> resource =
        keep(home.facade->createDistributed<dm::WindowsSessionResourceImpl>());
    home.facade->instance<dm::LocalWindowsSessionResource>()->mResource =
        SmartPtr<dm::WindowsSessionResource>(resource.get());
    main.drain();
    const SmartPtr<dm::LoggedOnUser> user = keep(home.createUser<dm::LoggedOnUser>(computer));
    main.drain();
    SmartPtr<dm::Computer> pc;
    home.facade->createOnServer(dm::Identity("Computer~" + computer), [&pc](const SmartPtr<dm::DomainObject>& made) {
      pc = dm::checkedCast<dm::Computer>(made);
    }, {});
    main.drain();
    keep(pc);
    if (pc && user) pc->signOn(user);
    main.drain();
    return user;
  }

  SmartPtr<dm::LoggedOnUser> anna, dora;
};

TEST_F(PresenterSeenThroughTheSupportersView, OnlyAPresenterWithoutSystemPrivilegesIsReportedAtTheSecureScreens)
{
  ASSERT_TRUE(anna && dora);
  join(SmartPtr<dm::User>(anna.get()), -30);
  join(SmartPtr<dm::User>(dora.get()), -20);
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  // The session made the view when it was set up; the repository hands out
  // that one.
  const SmartPtr<dm::RemoteAccessToShowingUser> view = dm::checkedCast<dm::RemoteAccessToShowingUser>(
      owner.facade->instanceOfCurrentResource(SmartPtr<dm::Session>(session.get()), SmartPtr<dm::User>(supporter.get())));
  ASSERT_TRUE(view);
  using namespace dm;
  const struct {
    std::uint32_t main, sub;
    int withoutPrivileges, withPrivileges;  // the event; 0: none
  } cases[] = {
      {Disconnected, Reboot | LoggedOff, 44, 44},
      {Disconnected, LoggedOff, 45, 45},
      {Disconnected, 0, 46, 46},
      {LoginScreen, 0, 47, 0},
      {SecurityScreen, 0, 48, 0},
      {ActiveDesktop, 0, 0, 0},
  };
  for (const bool privileged : {false, true}) {
    const SmartPtr<LoggedOnUser>& presenter = privileged ? dora : anna;
    CallAnswers answers;
    session->startPresentScreen(session->localCaller(), presenter->userIdentity(), answers.ok(), answers.err());
    main.drain();
    route();
    ASSERT_EQ(answers.got, std::vector<std::string>{"ok"}) << privileged;
    ASSERT_EQ(session->currentPresentingParticipantIdentity(), presenter->userIdentity()) << privileged;
    ASSERT_TRUE(view->presenterIsAvailable()) << privileged;
    EXPECT_EQ(view->info(), presenter->displayName());
    EXPECT_EQ(view->presenterHasAccessToSecureScreen(), privileged);
    for (const auto& c : cases) {
      presenter->setMainLifeSign(ActiveDesktop);
      main.drain();
      postings.clear();
      presenter->setMainLifeSign(c.main);
      if (c.sub) presenter->setSubLifeSign(c.sub);
      main.drain();
      const int event = privileged ? c.withPrivileges : c.withoutPrivileges;
      const std::string where =
          std::to_string(privileged) + "/" + std::to_string(c.main) + "/" + std::to_string(c.sub);
      std::vector<std::string> events;
      for (int id = 44; id <= 48; ++id)
        for (std::size_t n = seen("session " + std::to_string(id) + " ").size(); n > 0; --n)
          events.push_back(std::to_string(id));
      EXPECT_EQ(events, event ? std::vector<std::string>{std::to_string(event)} : std::vector<std::string>{}) << where;
      if (event)
        EXPECT_EQ(details(sessionChat).back(),
                  "System|" + std::to_string(event) + "|" + presenter->displayName() + "|ROLE_CLIENT")
            << where;
      // What the view answers comes from the presenter's own program.
      EXPECT_EQ(view->lifeSignOfCurrentPresenter(), presenter->lifeSign()) << where;
      EXPECT_EQ(view->presenterHasAccessToSecureScreen(), privileged) << where;
    }
  }
}

}  // namespace
}  // namespace application::testing
