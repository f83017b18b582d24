// The consent service of a support session against the stand-in store: who
// is granted without a question, the grant window on the driven clock,
// revocation, the console user, the customer's real answers (yes, no, no
// answer in time) through its process's receiver, departed participants,
// unknown identities and user objects nobody can ask.
#include "domainmodel/session/AccessControlService.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "domainmodel/user/UserImpl.h"
#include "support/SessionWorld.h"

#include <gtest/gtest.h>

namespace application::testing {
namespace {

using dm::AccessControlService;

// A user object of a kind that can be asked nothing.
class OtherUserKind : public dm::UserImpl {
public:
  static constexpr const char* cTypeName = "OtherUser";
  std::string getType() const override { return cTypeName; }
};

// What one request reported: "granted asked|unasked" or the error's number.
struct RequestOutcome {
  std::vector<std::string> got;
  AccessControlService::Granted granted()
  {
    return [this](bool asked) { got.push_back(asked ? "granted asked" : "granted unasked"); };
  }
  AccessControlService::Failure failed()
  {
    return [this](hx::ErrorID e) { got.push_back(std::to_string(static_cast<int>(e))); };
  }
};

std::string number(hx::ErrorID e) { return std::to_string(static_cast<int>(e)); }

class Consent : public SessionWorld {
protected:
  Consent() : logs(scratchFolder("consent"))
  {
    for (SessionProcess* p : {&owner, &customer})
      p->facade->distributedDO_Repo()->creator().registerType<OtherUserKind>();
    anna = keep(customer.createUser<dm::LoggedOnUser>("pc-c"));
    main.drain();
    anna->hookGeneralConfirmationRequestFromMainView(
        [this](const dm::LoggedOnUser::AnswerCallback& answer, const dm::UserIdentity&, const std::string&,
               const std::string&) {
          ++questions;
          answer(reply);
        });
  }
  SmartPtr<AccessControlService> service(bool ask)
  {
    const SmartPtr<AccessControlService> made = keep(owner.facade->createLocal_w_Name<AccessControlService>(
        "AccessControlService~1", SmartPtr<dm::Supporter>(supporter.get()), inquiry, configuration(logs, 0, ask)));
    main.drain();
    return made;
  }
  SmartPtr<dm::LastingUserDescription> described(const SmartPtr<dm::User>& user)
  {
    const auto entry = inquiry->getClients().find(user);
    return entry ? entry->lastingUserDescription() : SmartPtr<dm::LastingUserDescription>();
  }
  RequestOutcome request(AccessControlService& consent, const SmartPtr<dm::LastingUserDescription>& who)
  {
    RequestOutcome outcome;
    consent.requestAccessGranting(who, outcome.granted(), outcome.failed());
    main.drain();
    route();
    return outcome;
  }
  // The participant's identity key goes: it is unavailable from now on.
  void goAway(const SmartPtr<dm::ClientInInquiryDescription>& entry)
  {
    inquiry->eraseUserIdentity(entry);
    main.drain();
  }

  std::string logs;
  SmartPtr<dm::LoggedOnUser> anna;
  dm::User::UserAnswer reply = dm::User::AnswerAgreed;
  int questions = 0;
};

TEST_F(Consent, TheOwnSupporterIsGrantedAtOnceAndNothingIsRecorded)
{
  const SmartPtr<AccessControlService> consent = service(true);
  ASSERT_TRUE(consent);
  EXPECT_EQ(consent->getType(), "AccessControlService");
  const auto own = dm::LastingUserDescription::createByUser(SmartPtr<dm::User>(supporter.get()));
  EXPECT_EQ(request(*consent, own).got, std::vector<std::string>{"granted unasked"});
  EXPECT_EQ(questions, 0);
  EXPECT_FALSE(consent->hasAccessGranted(supporter->userIdentity()));
}

TEST_F(Consent, AnAgreementIsAskedThenRecordedAndTheSubscriptionsEndFollows)
{
  const SmartPtr<AccessControlService> consent = service(true);
  join(SmartPtr<dm::User>(anna.get()), 0);
  EXPECT_TRUE(consent->needAskUserForSupportPermission(anna->userIdentity()));
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(anna.get()))).got,
            (std::vector<std::string>{"granted asked", number(hx::hx_CanceldSubscription)}));
  EXPECT_EQ(questions, 1);
  EXPECT_TRUE(consent->hasAccessGranted(anna->userIdentity()));
  // Asked once; the next request needs no question while the grant holds.
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(anna.get()))).got,
            std::vector<std::string>{"granted unasked"});
  EXPECT_EQ(questions, 1);
}

TEST_F(Consent, RefusalsAndTimeOutsReachTheErrorCallbackAndGrantNothing)
{
  const struct {
    dm::User::UserAnswer answer;
    hx::ErrorID error;
  } cases[] = {{dm::User::AnswerRefused, hx::hx_UserCanceldAction}, {dm::User::AnswerNotInTime, hx::sl_TimeOut}};
  const SmartPtr<AccessControlService> consent = service(true);
  join(SmartPtr<dm::User>(anna.get()), 0);
  for (const auto& c : cases) {
    reply = c.answer;
    EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(anna.get()))).got,
              (std::vector<std::string>{number(c.error), number(hx::hx_CanceldSubscription)}));
    EXPECT_FALSE(consent->hasAccessGranted(anna->userIdentity()));
  }
  EXPECT_EQ(questions, 2);
}

TEST_F(Consent, AUserWithoutAQuestionHookRefuses)
{
  anna->hookGeneralConfirmationRequestFromMainView(dm::LoggedOnUser::QuestionHook());
  const SmartPtr<AccessControlService> consent = service(true);
  join(SmartPtr<dm::User>(anna.get()), 0);
  const RequestOutcome outcome = request(*consent, described(SmartPtr<dm::User>(anna.get())));
  ASSERT_FALSE(outcome.got.empty());
  EXPECT_EQ(outcome.got.front(), number(hx::hx_UserCanceldAction));
  EXPECT_FALSE(consent->hasAccessGranted(anna->userIdentity()));
}

TEST_F(Consent, TheConsoleUserIsGrantedWithoutAQuestion)
{
  const SmartPtr<dm::ConsoleUser> console = keep(customer.createUser<dm::ConsoleUser>("pc-c"));
  main.drain();
  const SmartPtr<AccessControlService> consent = service(true);
  join(SmartPtr<dm::User>(console.get()), 0);
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(console.get()))).got,
            std::vector<std::string>{"granted unasked"});
  EXPECT_TRUE(consent->hasAccessGranted(console->userIdentity()));
}

TEST_F(Consent, AUserObjectNobodyCanAskIsAnsweredInsteadOfHanging)
{
  const SmartPtr<OtherUserKind> other = keep(customer.createUser<OtherUserKind>("pc-c"));
  main.drain();
  const SmartPtr<AccessControlService> consent = service(true);
  join(SmartPtr<dm::User>(other.get()), 0);
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(other.get()))).got,
            std::vector<std::string>{number(hx::sl_WrongType)});
}

TEST_F(Consent, AGrantHoldsAnHourAfterItsParticipantWentAwayAndTheStampIsNotRenewed)
{
  DrivenClock clock;
  const SmartPtr<AccessControlService> consent = service(true);
  const auto entry = join(SmartPtr<dm::User>(anna.get()), 0);
  consent->grantAccess(anna->userIdentity());
  ASSERT_TRUE(consent->hasAccessGranted(anna->userIdentity()));
  goAway(entry);
  EXPECT_TRUE(consent->findUserAccessOf(anna->userIdentity()).m_userUnavailable);
  // Later changes during the absence do not push the window on.
  DrivenClock::advanceMs(1800000);
  inquiry->writeLastModified();
  inquiry->notifyChange();
  main.drain();
  DrivenClock::advanceMs(1800000);
  EXPECT_TRUE(consent->hasAccessGranted(anna->userIdentity()));
  DrivenClock::advanceMs(1);
  EXPECT_FALSE(consent->hasAccessGranted(anna->userIdentity()));
  // Granted by identity before: granted again without a question.
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(anna.get()))).got,
            std::vector<std::string>{"granted unasked"});
  EXPECT_EQ(questions, 0);
}

TEST_F(Consent, ARevokedParticipantIsAskedAgainEvenWhenEverybodyIsGranted)
{
  const SmartPtr<AccessControlService> consent = service(false);
  consent->grantAccessToEverybody();
  join(SmartPtr<dm::User>(anna.get()), 0);
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(anna.get()))).got,
            std::vector<std::string>{"granted unasked"});
  consent->revokeAccessOf(anna->userIdentity());
  EXPECT_FALSE(consent->hasAccessGranted(anna->userIdentity()));
  EXPECT_TRUE(consent->needAskUserForSupportPermission(anna->userIdentity()));
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(anna.get()))).got,
            (std::vector<std::string>{"granted asked", number(hx::hx_CanceldSubscription)}));
  EXPECT_EQ(questions, 1);
  // Agreeing again ends the revocation.
  consent->revokeAccessOf(anna->userIdentity());
  consent->grantAccess(anna->userIdentity());
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(anna.get()))).got,
            std::vector<std::string>{"granted unasked"});
  EXPECT_EQ(questions, 1);
}

TEST_F(Consent, ADepartedClientLosesItsEntryAndIsGrantedAgainOnlyIfItHadAgreed)
{
  const SmartPtr<dm::LoggedOnUser> bert = keep(customer.createUser<dm::LoggedOnUser>("pc-c"));
  main.drain();
  const SmartPtr<AccessControlService> consent = service(true);
  const auto annaEntry = join(SmartPtr<dm::User>(anna.get()), 0);
  const auto bertEntry = join(SmartPtr<dm::User>(bert.get()), 0);
  const auto annaDescription = annaEntry->lastingUserDescription();
  const auto bertDescription = bertEntry->lastingUserDescription();
  request(*consent, annaDescription);
  ASSERT_EQ(questions, 1);
  for (const auto& entry : {annaEntry, bertEntry}) {
    entry->leaveReason(dm::LeavedByUser);
    inquiry->updateUserDescription(entry);
  }
  main.drain();
  EXPECT_FALSE(consent->findUserAccessOf(anna->userIdentity()).m_user);
  EXPECT_EQ(request(*consent, annaDescription).got, std::vector<std::string>{"granted unasked"});
  EXPECT_EQ(questions, 1);
  // Bert never agreed: the request goes to his user object (which has no
  // question hook and refuses).
  const RequestOutcome bertOutcome = request(*consent, bertDescription);
  ASSERT_FALSE(bertOutcome.got.empty());
  EXPECT_EQ(bertOutcome.got.front(), number(hx::hx_UserCanceldAction));
}

TEST_F(Consent, IdentitiesThatNameNoParticipantAnswerTheDefaults)
{
  const SmartPtr<AccessControlService> consent = service(false);
  for (const std::string identity : {std::string(), std::string("home-x/LoggedOnUser~9")}) {
    EXPECT_FALSE(consent->hasAccessGranted(dm::UserIdentity(identity))) << identity;
    EXPECT_TRUE(consent->needAskUserForSupportPermission(dm::UserIdentity(identity))) << identity;
    const AccessControlService::UserAccess access = consent->findUserAccessOf(dm::UserIdentity(identity));
    EXPECT_FALSE(access.m_user);
    EXPECT_FALSE(access.m_accessGranted);
    EXPECT_FALSE(access.m_needAskUserForSupportPermission);
  }
  // A grant by identity before joining counts once it joins.
  consent->grantAccess(anna->userIdentity());
  join(SmartPtr<dm::User>(anna.get()), 0);
  EXPECT_EQ(request(*consent, described(SmartPtr<dm::User>(anna.get()))).got,
            std::vector<std::string>{"granted unasked"});
  // A null participant is looked up and not found.
  const RequestOutcome nobody = request(*consent, SmartPtr<dm::LastingUserDescription>());
  ASSERT_EQ(nobody.got.size(), 1u);
  EXPECT_NE(nobody.got.front(), "granted unasked");
}

}  // namespace
}  // namespace application::testing
