// The support session against the stand-in store: its states and stored
// form, the owner's set-up and a copy's, log events from a copy, the caller
// checks of the remote functions, presenter and controller, and closing.
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/TaskTypes.h"
#include "presentation/ArgCoder.h"
#include "support/SessionLinkDoubles.h"
#include "support/RemoteAnswers.h"
#include "support/SessionLogDoubles.h"
#include "support/SessionWorld.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

namespace application::testing {
namespace {

using dm::SessionImpl;

// Counts the change signals of one object.
struct Changes : hx::delegate::CallBack {
  int count = 0;
  ~Changes() override { disconnect_all(); }
  void onChange() { ++count; }
};

// A session that counts its own change announcements, before coalescing.
class CountingSession : public SessionImpl {
public:
  int notified = 0;
  void notifyChange() override
  {
    ++notified;
    SessionImpl::notifyChange();
  }
};

// The answers of one call: "ok" or the error's number; the end of a
// subscription is no answer.
struct SubscriptionAnswers {
  std::vector<std::string> got;
  SessionImpl::Result ok()
  {
    return [this](const std::string&) { got.push_back("ok"); };
  }
  SessionImpl::Failure err()
  {
    return [this](hx::ErrorID e) {
      if (e != hx::hx_CanceldSubscription) got.push_back(std::to_string(static_cast<int>(e)));
    };
  }
};


std::string stateName(dm::SessionState state)
{
  std::ostringstream out;
  out << state;
  return out.str();
}

class Sessions : public SessionWorld {
protected:
  Sessions() : logs(scratchFolder("sessionlogs")) {}

  SmartPtr<dm::LoggedOnUser> customerUser(SessionProcess& where)
  {
    const SmartPtr<dm::LoggedOnUser> user = keep(where.createUser<dm::LoggedOnUser>("pc-c"));
    main.drain();
    return user;
  }
  // A call of the owner's function as it arrives from `sender`.
  void call(const SmartPtr<SessionImpl>& session, const std::string& function, const std::string& sender,
            const std::string& params, SubscriptionAnswers& answers)
  {
    owner.rpc->rcv()->invoke(session->getIdentity() + "::" + function, sender, params, answers.ok(),
                             answers.err());
    main.drain();
  }

  std::string logs;
};

TEST_F(Sessions, AFreshSessionStandsBeforeItsStatesAndTheStatesPrintByName)
{
  const SmartPtr<SessionImpl> fresh(new SessionImpl);
  EXPECT_EQ(fresh->state(), dm::SESSION_NOT_CREATED);
  EXPECT_FALSE(fresh->isOpen());
  EXPECT_TRUE(fresh->isClosing());
  EXPECT_EQ(stateName(fresh->state()), "unknown SessionState id (-1)");
  EXPECT_EQ(stateName(dm::SESSION_OPEN), "SESSION_OPEN");
  EXPECT_EQ(stateName(dm::SESSION_GENERATING_REPORT), "SESSION_GENERATING_REPORT");
  dm::SessionState parsed = dm::SESSION_OPEN;
  std::istringstream("SESSION_STOPPING_RECORD") >> parsed;
  EXPECT_EQ(parsed, dm::SESSION_STOPPING_RECORD);
  std::istringstream in("SESSION_NOPE");
  in >> parsed;
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(parsed, dm::SESSION_STOPPING_RECORD);
}

TEST_F(Sessions, TheStoredFormCarriesPresenterOnlyWhenThereIsOneAndTheNameFromVersionOnePointOne)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs, 1));
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->currentPresentingParticipant());
  const std::string presenting = session->asJsonString();
  session->resetPresenter();
  main.drain();
  const std::string nobody = session->asJsonString();

  const SmartPtr<CountingSession> reader(new CountingSession);
  ASSERT_TRUE(reader->fromJsonString(presenting, "1.1"));
  ASSERT_TRUE(reader->currentPresentingParticipant());
  EXPECT_TRUE(reader->currentPresentingParticipant()->isSameUser(SmartPtr<dm::User>(supporter.get())));
  EXPECT_EQ(std::string(reader->sessionNameIdentity()), "SessionName~12345678");
  EXPECT_EQ(reader->inquiryIdentity(), inquiry->getIdentity());
  EXPECT_EQ(reader->creationTime(), session->creationTime());
  EXPECT_TRUE(reader->isOpen());

  ASSERT_TRUE(reader->fromJsonString(nobody, "1.1"));
  EXPECT_FALSE(reader->currentPresentingParticipant());
  EXPECT_LT(nobody.size(), presenting.size());

  // An older form has no name: the one the reader has stays.
  const std::string renamed = std::regex_replace(nobody, std::regex("SessionName~12345678"), "SessionName~87654321");
  ASSERT_TRUE(reader->fromJsonString(renamed, "1.1"));
  EXPECT_EQ(std::string(reader->sessionNameIdentity()), "SessionName~87654321");
  const std::string older = std::regex_replace(nobody, std::regex(",\"SessionName~12345678\""), "");
  ASSERT_NE(older, nobody);
  ASSERT_TRUE(reader->fromJsonString(older, "1.0"));
  EXPECT_EQ(std::string(reader->sessionNameIdentity()), "SessionName~87654321");
  EXPECT_FALSE(reader->currentPresentingParticipant());
}

// The text of one value through its own writer.
template <class Value>
std::string textOf(const Value& value)
{
  sl::JsonMessage message;
  value.serialize(message);
  const std::string text = message.asCompactString();
  // A single value is written as a list of one.
  return text.substr(1, text.size() - 2);
}

TEST_F(Sessions, TheStoredFormHoldsTheFifteenFieldsInOrder)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs), dm::DateTime(cStart, 42));
  ASSERT_TRUE(session);
  const std::string expected = "[[" + textOf(*session->sessionOwner()) + ",\"" + meter->getAddr() +
                               "\",\"Chat~session\",false,false,true,false,false," +
                               textOf(dm::DateTime(cStart, 42)) + ",\"Inquiry~i1\"," +
                               textOf(dm::SplashScreenUrlValue()) + "," + textOf(*session->remoteAccessConfig()) +
                               ",\"SessionName~12345678\"]]";
  sl::JsonMessage message;
  session->serialize(message);
  EXPECT_EQ(message.asCompactString(), expected);
}

TEST_F(Sessions, AStoredClosedFlagClosesACopyWithOneAnnouncementForTheStateAndOneAtTheEnd)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  const std::string open = session->asJsonString();
  const SmartPtr<SessionImpl> never(new SessionImpl);
  const std::string closed = never->asJsonString();

  const SmartPtr<CountingSession> copy(new CountingSession);
  ASSERT_TRUE(copy->fromJsonString(open, "1.1"));
  EXPECT_EQ(copy->state(), dm::SESSION_OPEN);
  copy->notified = 0;
  ASSERT_TRUE(copy->fromJsonString(open, "1.1"));
  EXPECT_EQ(copy->notified, 1);
  copy->notified = 0;
  ASSERT_TRUE(copy->fromJsonString(closed, "1.1"));
  EXPECT_EQ(copy->state(), dm::SESSION_CLOSED);
  EXPECT_EQ(copy->notified, 2);
}

TEST_F(Sessions, ABrokenStoredFormLeavesTheSessionAsItWas)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs, 1));
  ASSERT_TRUE(session);
  const std::string text = session->asJsonString();
  const SmartPtr<SessionImpl> copy(new SessionImpl);
  ASSERT_TRUE(copy->fromJsonString(text, "1.1"));
  for (const std::string& broken : {text.substr(0, text.size() / 2), std::string("[]"), std::string("[[1,2]]")}) {
    EXPECT_FALSE(copy->fromJsonString(broken, "1.1")) << broken;
    EXPECT_TRUE(copy->isOpen());
    EXPECT_TRUE(copy->currentPresentingParticipant());
    EXPECT_EQ(copy->inquiryIdentity(), inquiry->getIdentity());
  }
}

TEST_F(Sessions, TheOwnersSetUpRegistersTheNineFunctionsAndWritesItsStart)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs), dm::DateTime());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->state(), dm::SESSION_OPEN);
  EXPECT_EQ(session->functionOrder(),
            (std::vector<std::string>{"close", "startPresentScreen", "stopPresentScreen", "startControlingPresenter",
                                      "stopControlingPresenter", "logToSession", "grantAccess", "revokeAccess",
                                      "emergencyRemoteAccessStop"}));
  // A zero creation time becomes the server's time.
  EXPECT_EQ(session->creationTime(), dm::DateTime(cStart, 250));
  EXPECT_EQ(session->taxameterIdentity(), meter->getAddr());
  EXPECT_EQ(session->sessionChatIdentity(), "Chat~session");
  // The log folder below the configured one, and the start in both chats.
  std::size_t folders = 0;
  for (const auto& entry : std::filesystem::directory_iterator(logs)) folders += entry.is_directory() ? 1 : 0;
  EXPECT_EQ(folders, 1u);
  EXPECT_EQ(logged(dm::LOG_SESSION_START).size(), 1u);
  EXPECT_EQ(std::count_if(postings.begin(), postings.end(),
                          [](const std::string& p) { return p.rfind("inquiry 4 ", 0) == 0; }),
            1);
  ASSERT_TRUE(session->accessControl());
  EXPECT_EQ(session->accessControl()->getIdentity(), "AccessControlService~12345678");
  ASSERT_TRUE(session->recorder());
  EXPECT_EQ(session->recorder()->getIdentity(), "SessionName~12345678");
  EXPECT_EQ(session->recorder()->policy(), dm::RecorderEntity::USER_WISH);
  // Both policies of the showing user go into the inquiry.
  EXPECT_EQ(inquiry->computerIoDevicePolicyOfShowingUser(), 21u);
  EXPECT_EQ(inquiry->sessionEndPolicyOfShowingUser(), 3u);
  EXPECT_FALSE(session->currentPresentingParticipant());
}

TEST_F(Sessions, TheSessionPasswordIsWrittenEmptyOrAsFourRandomCharacters)
{
  const auto stored = [this] {
    const auto fields = shared.store().get("Inquiry~i1").fields;
    const auto found = fields.find("cPswd");
    return found == fields.end() ? std::string("<absent>") : found->second;
  };
  inquiry->password("left over");
  createSession(configuration(logs));
  EXPECT_EQ(inquiry->password(), "");
  EXPECT_NE(stored(), "<absent>");

  const SmartPtr<SessionImpl> second = createSession(configuration(logs, 0, false, true));
  ASSERT_TRUE(second);
  const std::string password = second->sessionPassword();
  EXPECT_TRUE(std::regex_match(password, std::regex("[0-9a-z]{4}"))) << password;
  EXPECT_EQ(inquiry->password(), password);
}

TEST_F(Sessions, APresentationStartsWithTheOwnerPresenting)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs, 1));
  ASSERT_TRUE(session);
  ASSERT_TRUE(session->currentPresentingParticipant());
  EXPECT_TRUE(session->currentPresentingParticipant()->isSameUser(SmartPtr<dm::User>(supporter.get())));
  EXPECT_EQ(logged(dm::LOG_SESSION_PRESENT_START).size(), 1u);
}

TEST_F(Sessions, TheInquiryHandlerRunsOnceAfterCreationAndAnUnaskedFirstJoinerPresents)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  join(SmartPtr<dm::User>(anna.get()), -30);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  route();
  ASSERT_TRUE(session->currentPresentingParticipant());
  EXPECT_EQ(session->currentPresentingParticipantIdentity(), anna->userIdentity());
  ASSERT_TRUE(session->currentControlingParticipant());
  EXPECT_TRUE(session->currentControlingParticipant()->isSameUser(SmartPtr<dm::User>(supporter.get())));
  EXPECT_TRUE(session->sessionHadAtLeastOneClient());
  EXPECT_TRUE(logged(dm::LOG_SESSION_PRESENT_ACCEPTED).empty());
  EXPECT_EQ(logged(dm::LOG_SESSION_CONTROL_START).size(), 1u);
  EXPECT_TRUE(meter->isRunning());
}

TEST_F(Sessions, ACopyOpensFollowsItsInquiryAndHandsItsLogEventsToTheOwner)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  join(SmartPtr<dm::User>(anna.get()), -30);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  const SmartPtr<SessionImpl> copy = keep(copyOf(session));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isOpen());
  EXPECT_FALSE(copy->isLocalCreatedSession());
  EXPECT_EQ(copy->functionOrder(), session->functionOrder());
  ASSERT_TRUE(copy->inquiry());
  EXPECT_EQ(copy->participants().size(), 1u);
  EXPECT_TRUE(copy->isSessionParticipant(SmartPtr<dm::User>(anna.get())));

  const std::size_t before = postings.size();
  customer.facade->instance<dm::LogEventService>()->mLogEvent(dm::LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"Anna"}));
  main.drain();
  // Nothing is posted by the copy itself; the owner writes it.
  EXPECT_EQ(postings.size(), before);
  route();
  EXPECT_EQ(logged(dm::LOG_SESSION_PRESENT_STOP), std::vector<std::string>{"22 Anna"});
}

TEST_F(Sessions, ACopyWithoutItsInquiryOpensAndAnswersEmpty)
{
  inquiry = SmartPtr<dm::Inquiry>();
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  const SmartPtr<SessionImpl> copy = keep(copyOf(session));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->isOpen());
  EXPECT_FALSE(copy->inquiry());
  EXPECT_TRUE(copy->participants().empty());
  EXPECT_FALSE(copy->mainParticipant());
  EXPECT_TRUE(copy->participantsWithOwner().empty());
  EXPECT_EQ(copy->sessionPassword(), "");
  EXPECT_TRUE(std::string(copy->mainParticipantIdentity()).empty());
  const SmartPtr<SessionImpl> ownerless(new SessionImpl);
  EXPECT_FALSE(ownerless->isSessionOwner(SmartPtr<dm::User>(supporter.get())));
  EXPECT_TRUE(copy->isSessionOwner(SmartPtr<dm::User>(supporter.get())));
}

TEST_F(Sessions, LogToSessionIsTakenBeforeCreationAndRefusedWhenClosed)
{
  const auto helper = dm::SessionCreationHelper::create(
      SmartPtr<dm::Supporter>(), SmartPtr<dm::Taxameter>(), SmartPtr<dm::LogEventToChatService>(), inquiry,
      configuration(logs), SmartPtr<dm::Chat>(), dm::SessionNameIdentity("SessionName~1"), "", dm::SplashScreenUrlValue(),
      dm::DateTime());
  std::vector<std::string> calls;
  const SmartPtr<dm::LogEventToChatService> poster(new dm::LogEventToChatService);
  poster->set(dm::LogEventToChatService::ChatPair(SmartPtr<dm::Chat>(new PostingsChat("a", calls)),
                                                  SmartPtr<dm::Chat>()));
  helper->m_logEventToChat = poster;
  const SmartPtr<SessionImpl> session(new SessionImpl);
  session->set(helper);
  SubscriptionAnswers answers;
  session->logToSession(session->localCaller(), dm::LogEvent(dm::LOG_SESSION_START, {"x"}), answers.ok(),
                        answers.err());
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
  EXPECT_EQ(calls, std::vector<std::string>{"a 4 x"});
  session->state(dm::SESSION_CLOSED);
  session->logToSession(session->localCaller(), dm::LogEvent(dm::LOG_SESSION_START, {"y"}), answers.ok(),
                        answers.err());
  main.drain();
  EXPECT_EQ(answers.got, (std::vector<std::string>{"ok", cWrongState}));
  EXPECT_EQ(calls.size(), 1u);
}

// Who may call what, as the owner's receiver gets the calls: the owner's
// program, the named participant's program, another participant's program
// and a program that takes no part.
TEST_F(Sessions, EachRemoteFunctionAdmitsOnlyItsCallers)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  const SmartPtr<dm::LoggedOnUser> bert = customerUser(other);
  join(SmartPtr<dm::User>(anna.get()), -30);
  join(SmartPtr<dm::User>(bert.get()), -20);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs, 0, true));
  ASSERT_TRUE(session);
  const dm::UserIdentity named = anna->userIdentity();
  const auto annaAsParticipant = session->participantsWithOwner().find(named);
  ASSERT_TRUE(annaAsParticipant);
  const std::string identity = sl::Args(named);
  const std::string event = sl::Args(dm::LogEvent(dm::LOG_SESSION_PRESENT_STOP, {"x"}));

  struct Row {
    const char* function;
    const std::string* params;
    bool presenting;  // Anna presents when the call comes
    bool owner, namedOne, otherOne, stranger;
  };
  const Row rows[] = {
      {"startPresentScreen", &identity, true, true, true, false, false},
      {"stopPresentScreen", &identity, true, true, true, false, false},
      {"startControlingPresenter", &identity, false, true, false, false, false},
      {"stopControlingPresenter", &identity, true, true, true, false, false},
      {"grantAccess", &identity, true, true, true, false, false},
      {"revokeAccess", &identity, true, true, true, false, false},
      {"emergencyRemoteAccessStop", &identity, true, true, true, false, false},
      {"logToSession", &event, true, true, true, true, false},
  };
  const std::pair<const char*, bool Row::*> callers[] = {
      {"home-s", &Row::owner}, {"home-c", &Row::namedOne}, {"home-d", &Row::otherOne}, {"home-x", &Row::stranger}};
  for (const Row& row : rows) {
    for (const auto& [sender, admitted] : callers) {
      // Anna presents, so that the emergency stop shows whether it acted;
      // not for taking control, which the presenter may not.
      session->setPresenter(row.presenting ? annaAsParticipant : SmartPtr<dm::LastingUserDescription>());
      main.drain();
      const std::size_t before = postings.size();
      SubscriptionAnswers answers;
      call(session, row.function, sender, *row.params, answers);
      route();
      const std::string where = std::string(row.function) + " from " + sender;
      ASSERT_EQ(answers.got.size(), 1u) << where;
      if (row.*admitted) {
        EXPECT_EQ(answers.got.front(), "ok") << where;
      } else {
        EXPECT_EQ(answers.got.front(), cWrongState) << where;
        EXPECT_EQ(postings.size(), before) << where;
        EXPECT_EQ(session->currentPresentingParticipantIdentity(), row.presenting ? named : dm::UserIdentity())
            << where;
      }
    }
  }
}

TEST_F(Sessions, CloseIsRefusedToStrangersAndTakenFromAParticipantsProgram)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  join(SmartPtr<dm::User>(anna.get()), -30);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  SubscriptionAnswers stranger;
  call(session, "close", "home-x", "[]", stranger);
  EXPECT_EQ(stranger.got, std::vector<std::string>{cWrongState});
  EXPECT_TRUE(session->isOpen());
  EXPECT_TRUE(logged(dm::LOG_SESSION_CLOSE).empty());

  // The customer closes its own case: its copy's "close" reaches the owner,
  // which runs its end and answers once it has been erased from its
  // inquiry and destroyed.
  FactoriesDouble factories(*owner.facade);
  const SmartPtr<SessionImpl> copy = keep(copyOf(session));
  ASSERT_TRUE(copy);
  SubscriptionAnswers answers;
  copy->invoke("close", &SessionImpl::close, boost::function<void()>([&answers] { answers.got.push_back("ok"); }),
               answers.err());
  main.drain();
  route();
  EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
  EXPECT_EQ(logged(dm::LOG_SESSION_CLOSE).size(), 1u);
  EXPECT_EQ(factories.jobs, std::vector<std::string>{"destroySession " + session->getAddr()});
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
}

TEST_F(Sessions, ThePresenterCannotTakeControlAndTheEndOfControlTellsWhetherSomebodyPresents)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  join(SmartPtr<dm::User>(anna.get()), -30);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  route();
  const auto annaAsParticipant = session->participantsWithOwner().find(anna->userIdentity());
  const auto ownerAsParticipant = session->currentControlingParticipant();
  ASSERT_TRUE(annaAsParticipant);
  ASSERT_TRUE(ownerAsParticipant);
  ASSERT_EQ(session->currentPresentingParticipantIdentity(), anna->userIdentity());

  SubscriptionAnswers answers;
  session->startControlingPresenter(session->localCaller(), anna->userIdentity(), answers.ok(), answers.err());
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{cWrongState});
  EXPECT_EQ(session->currentControlingParticipant(), ownerAsParticipant);

  const struct {
    bool presenting;
    dm::LogID expected;
  } cases[] = {{true, dm::LOG_SESSION_CONTROL_STOP_OF_OTHER}, {false, dm::LOG_SESSION_CONTROL_STOP}};
  for (const auto& c : cases) {
    session->setPresenter(c.presenting ? annaAsParticipant : SmartPtr<dm::LastingUserDescription>());
    session->setControler(ownerAsParticipant);
    const std::size_t stopsBefore = logged(dm::LOG_SESSION_CONTROL_STOP).size();
    const std::size_t othersBefore = logged(dm::LOG_SESSION_CONTROL_STOP_OF_OTHER).size();
    session->stopControlingPresenter(session->localCaller(), ownerAsParticipant->userIdentity(), answers.ok(),
                                     answers.err());
    main.drain();
    EXPECT_FALSE(session->currentControlingParticipant());
    EXPECT_EQ(logged(dm::LOG_SESSION_CONTROL_STOP).size() - stopsBefore,
              c.expected == dm::LOG_SESSION_CONTROL_STOP ? 1u : 0u);
    EXPECT_EQ(logged(dm::LOG_SESSION_CONTROL_STOP_OF_OTHER).size() - othersBefore,
              c.expected == dm::LOG_SESSION_CONTROL_STOP_OF_OTHER ? 1u : 0u);
  }
}

TEST_F(Sessions, TheFirstGuestIsAskedOnceAndNotAgainAfterATimeOut)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  int asked = 0;
  anna->hookGeneralConfirmationRequestFromMainView(
      [&asked](const dm::LoggedOnUser::AnswerCallback& answer, const dm::UserIdentity&, const std::string&,
               const std::string&) {
        ++asked;
        answer(dm::User::AnswerNotInTime);
      });
  const SmartPtr<SessionImpl> session = createSession(configuration(logs, 0, true));
  ASSERT_TRUE(session);
  join(SmartPtr<dm::User>(anna.get()), 10);
  route();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(logged(dm::LOG_SESSION_PRESENT_TIMEOUT).size(), 1u);
  EXPECT_FALSE(session->currentPresentingParticipant());
  inquiry->writeLastModified();
  inquiry->notifyChange();
  main.drain();
  route();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(session->currentPresentingParticipant());
}

TEST_F(Sessions, AnAgreedRequestLogsTheAcceptanceAndARefusalLeavesTheRoles)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  dm::User::UserAnswer reply = dm::User::AnswerRefused;
  anna->hookGeneralConfirmationRequestFromMainView(
      [&reply](const dm::LoggedOnUser::AnswerCallback& answer, const dm::UserIdentity&, const std::string&,
               const std::string&) { answer(reply); });
  join(SmartPtr<dm::User>(anna.get()), -30);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs, 0, true));
  ASSERT_TRUE(session);
  route();
  EXPECT_EQ(logged(dm::LOG_SESSION_PRESENT_DENIED).size(), 1u);
  EXPECT_FALSE(session->currentPresentingParticipant());
  EXPECT_FALSE(session->currentControlingParticipant());

  reply = dm::User::AnswerAgreed;
  SubscriptionAnswers answers;
  session->startPresentScreen(session->localCaller(), anna->userIdentity(), answers.ok(), answers.err());
  // Answered before the consent.
  EXPECT_EQ(answers.got, std::vector<std::string>{"ok"});
  main.drain();
  route();
  EXPECT_EQ(session->currentPresentingParticipantIdentity(), anna->userIdentity());
  EXPECT_EQ(logged(dm::LOG_SESSION_PRESENT_ACCEPTED).size(), 1u);
}

// The remote comfort functions are activated once per participant.
class ZudTask : public dm::Task {
public:
  ZudTask(const dm::SessionIdentity& session, const dm::UserIdentity& user) : mSession(session), mUser(user) {}
  dm::SessionIdentity sessionIdentity() const override { return mSession; }
  dm::UserIdentity userIdentity() const override { return mUser; }
  void abort(const boost::function<void(hx::ErrorID)>&) override {}
  std::string getType() const override { return dm::task_types::cZUD_ActivationTask; }
  void activate() override {}

private:
  dm::SessionIdentity mSession;
  dm::UserIdentity mUser;
};

TEST_F(Sessions, AtMostOneActivationTaskPerParticipant)
{
  const SmartPtr<dm::TaskList> tasks = owner.facade->instance<dm::TaskList>();
  ASSERT_TRUE(tasks);
  int started = 0;
  tasks->setZUD_ActivationCreator([&](dm::TaskList::Repository, const dm::UserIdentity& user,
                                      const dm::SessionIdentity& session) {
    ++started;
    tasks->addTask(SmartPtr<dm::Task>(new ZudTask(session, user)));
  });
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  join(SmartPtr<dm::User>(anna.get()), -30);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs, 0, false, false, true));
  ASSERT_TRUE(session);
  route();
  EXPECT_EQ(started, 1);
  const auto annaAsParticipant = session->participantsWithOwner().find(anna->userIdentity());
  session->setSessionOwnerToControllerAfterSetPresenter(annaAsParticipant);
  EXPECT_EQ(started, 1);
  tasks->clear();
}

TEST_F(Sessions, AnEmergencyStopOfANonPresenterIsRefusedAfterTheRevocation)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  join(SmartPtr<dm::User>(anna.get()), -30);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs, 0, true));
  ASSERT_TRUE(session);
  route();
  SubscriptionAnswers answers;
  session->grantAccess(session->localCaller(), anna->userIdentity(), answers.ok(), answers.err());
  ASSERT_TRUE(session->accessControl()->hasAccessGranted(anna->userIdentity()));
  session->resetPresenter();
  session->emergencyRemoteAccessStop("home-c", anna->userIdentity(), answers.ok(), answers.err());
  main.drain();
  EXPECT_EQ(answers.got, (std::vector<std::string>{"ok", cWrongState}));
  EXPECT_FALSE(session->accessControl()->hasAccessGranted(anna->userIdentity()));
  EXPECT_TRUE(session->accessControl()->needAskUserForSupportPermission(anna->userIdentity()));
  EXPECT_TRUE(logged(dm::LOG_SESSION_CONTROL_EMERGENCY_STOP).empty());
}

TEST_F(Sessions, ClosingANotOpenSessionIsRefusedAndAnnounced)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  session->state(dm::SESSION_CLOSED);
  main.drain();
  Changes changes;
  session->changeSignal().connect(&changes, &Changes::onChange);
  SubscriptionAnswers answers;
  session->close(session->localCaller(), answers.ok(), answers.err());
  EXPECT_TRUE(answers.got.empty());
  main.drain();
  EXPECT_EQ(answers.got, std::vector<std::string>{cWrongState});
  EXPECT_EQ(changes.count, 1);
  EXPECT_TRUE(logged(dm::LOG_SESSION_CLOSE).empty());
}

TEST_F(Sessions, ClosingKicksOnlyTheParticipantsWhoJoinedAtOrAfterTheStartAndStopsTheMeter)
{
  const SmartPtr<dm::LoggedOnUser> before = customerUser(customer);
  const SmartPtr<dm::LoggedOnUser> same = customerUser(customer);
  const SmartPtr<dm::LoggedOnUser> after = customerUser(customer);
  join(SmartPtr<dm::User>(before.get()), -1, 999);
  join(SmartPtr<dm::User>(same.get()), 0, 0);
  join(SmartPtr<dm::User>(after.get()), 5);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs), dm::DateTime(cStart, 0));
  ASSERT_TRUE(session);
  route();
  meter->start();
  session->close(session->localCaller(), SessionImpl::Result(), SessionImpl::Failure());
  main.drain();
  // Nothing holds the end: the close runs through to its last state.
  EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
  EXPECT_FALSE(meter->isRunning());
  EXPECT_EQ(RecorderDouble::calls, std::vector<std::string>{"finallyStop"});
  const auto within = [this](const SmartPtr<dm::LoggedOnUser>& user) {
    const auto entry = inquiry->getClients().find(user->userIdentity());
    return entry && entry->isWithinInquiry();
  };
  EXPECT_TRUE(within(before));
  EXPECT_FALSE(within(same));
  EXPECT_FALSE(within(after));
}

TEST_F(Sessions, ARecorderThatNeverStopsHoldsTheCloseFiveSecondsAndANestedCloseIsRefused)
{
  const SmartPtr<dm::LoggedOnUser> anna = customerUser(customer);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs), dm::DateTime(cStart, 0));
  ASSERT_TRUE(session);
  join(SmartPtr<dm::User>(anna.get()), 5);
  route();
  RecorderDouble::stops = false;
  DrivenClock clock;
  DrivenClock::stepQs = 50000;
  SubscriptionAnswers nested;
  // Waits in the queue; the recorder wait lets it run.
  session->postLocalInvoke(&SessionImpl::close, nested.ok(), nested.err());
  const std::uint64_t started = hx::time::time_ms();
  session->close(session->localCaller(), SessionImpl::Result(), SessionImpl::Failure());
  const std::uint64_t waited = hx::time::time_ms() - started;
  DrivenClock::stepQs = 0;
  EXPECT_GE(waited, SessionImpl::cRecorderStopWaitMs);
  // The recorder no longer records, so the end goes on regardless.
  EXPECT_EQ(session->state(), dm::SESSION_CLOSED);
  main.drain();
  EXPECT_EQ(nested.got, std::vector<std::string>{cWrongState});
  EXPECT_EQ(logged(dm::LOG_SESSION_CLOSE).size(), 1u);
}

TEST_F(Sessions, RecordingNeedsARecorderAndSaysWhetherItCanRecordNow)
{
  const SmartPtr<SessionImpl> bare(new SessionImpl);
  EXPECT_EQ(bare->startRecording(), hx::sl_WrongState);
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->startRecording(), hx::NoError);
  RecorderDouble::possible = false;
  EXPECT_EQ(session->startRecording(), hx::tirem_NotImplemented);
  EXPECT_EQ(RecorderDouble::calls, (std::vector<std::string>{"wishStart", "wishStart"}));
}

TEST_F(Sessions, AFactOfKindFourGoesIntoTheSessionChatOnlyAndAnUnknownCommentIdChangesNothing)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  postings.clear();
  dm::Comment fact;
  fact.caption = "Fakt";
  fact.kind = 4;
  dm::Comment asked;
  asked.caption = "Frage";
  asked.kind = 2;
  session->postComment("Fernwartungskommentar", fact);
  session->postComment("Fernwartungskommentar", asked);
  EXPECT_EQ(postings, (std::vector<std::string>{"session comment Fakt", "inquiry comment Frage",
                                                "session comment Frage"}));
  session->addSessionCommentValue(77, "x");
  main.drain();
  EXPECT_EQ(postings.size(), 3u);
}

TEST_F(Sessions, TheMeterStartsForExactlyOneParticipantUnlessTheSupportTimeIsHidden)
{
  const struct {
    int participants;
    bool shown;
    bool running;
  } cases[] = {{1, true, true}, {2, true, false}, {0, true, false}, {1, false, false}};
  int n = 0;
  for (const auto& c : cases) {
    inquiry = obtainInquiry(owner, true, "m" + std::to_string(++n));
    for (int i = 0; i < c.participants; ++i) join(SmartPtr<dm::User>(customerUser(customer).get()), -30 + i);
    const SmartPtr<SessionImpl> session = createSession(configuration(logs, 0, false, false, false, c.shown));
    ASSERT_TRUE(session);
    route();
    EXPECT_EQ(meter->isRunning(), c.running) << c.participants << " " << c.shown;
  }
}

TEST_F(Sessions, ShutdownStopsTheRecorderWithTheBoundedWaitAndReleasesItsServices)
{
  const SmartPtr<SessionImpl> session = createSession(configuration(logs));
  ASSERT_TRUE(session);
  RecorderDouble::stops = false;
  DrivenClock clock;
  DrivenClock::stepQs = 50000;
  const std::uint64_t started = hx::time::time_ms();
  forget(session.get());
  session->onShutdownBegin();
  const std::uint64_t waited = hx::time::time_ms() - started;
  DrivenClock::stepQs = 0;
  EXPECT_GE(waited, SessionImpl::cRecorderStopWaitMs);
  EXPECT_EQ(RecorderDouble::calls, std::vector<std::string>{"finallyStop"});
  EXPECT_FALSE(session->accessControl());
  EXPECT_FALSE(session->recorder());
  EXPECT_TRUE(session->isOpen());
}

}  // namespace
}  // namespace application::testing
