// The owner's session keeps its view of the participants current at each
// change of its inquiry: the list with the assigned supporter, presenter and
// controller of those left, the tasks of those gone, the support-time meter
// when no guest is left; and the identity accessors and minimise rules.
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/session/TaskTypes.h"
#include "presentation/AsJsonString.h"
#include "support/SessionEndWorld.h"
#include "delegate/bind_w_args.h"
#include "threading/Post.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace application::testing {
namespace {

using dm::SessionImpl;

// A task of one participant that notes when it is aborted.
class NotingTask : public dm::Task {
public:
  NotingTask(const char* type, const dm::SessionIdentity& session, const dm::UserIdentity& user,
             std::vector<std::string>& aborted, const std::string& name)
      : mType(type), mSession(session), mUser(user), mAborted(aborted), mName(name)
  {
  }
  dm::SessionIdentity sessionIdentity() const override { return mSession; }
  dm::UserIdentity userIdentity() const override { return mUser; }
  void abort(const boost::function<void(hx::ErrorID)>& done) override
  {
    mAborted.push_back(mName);
    if (done)
      hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
          hx::delegate::bind_w_args(boost::function<void()>([done] { done(hx::NoError); }))));
  }
  std::string getType() const override { return mType; }
  void activate() override {}

private:
  std::string mType;
  dm::SessionIdentity mSession;
  dm::UserIdentity mUser;
  std::vector<std::string>& mAborted;
  std::string mName;
};

class SessionParticipants : public SessionEndWorld {
protected:
  SmartPtr<dm::LoggedOnUser> guest(const std::string& computer = "pc-c")
  {
    const SmartPtr<dm::LoggedOnUser> user = keep(customer.createUser<dm::LoggedOnUser>(computer));
    main.drain();
    return user;
  }
  void leave(const SmartPtr<dm::ClientInInquiryDescription>& entry)
  {
    inquiry->kickedBySupporter(inquiry->getClients().find(entry->userIdentity()), {}, {});
    main.drain();
  }
  // Any change of the inquiry.
  void touch()
  {
    inquiry->notifyChange();
    main.drain();
  }
  static std::vector<std::string> identities(const dm::LastingUserDescriptions& list)
  {
    std::vector<std::string> of;
    for (const auto& d : list) of.push_back(d ? std::string(d->userIdentity()) : std::string("<null>"));
    return of;
  }
};

TEST_F(SessionParticipants, TheParticipantsWithinTheInquiryThenTheAssignedSupporter)
{
  const SmartPtr<dm::LoggedOnUser> anna = guest(), bert = guest("pc-b");
  join(SmartPtr<dm::User>(anna.get()), -30);
  join(SmartPtr<dm::User>(bert.get()), -20);
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  // In the inquiry's order.
  std::vector<std::string> within;
  for (const auto& entry : session->participants()) within.push_back(entry->userIdentity());
  ASSERT_EQ(within.size(), 2u);
  std::vector<std::string> withOwner = within;
  withOwner.push_back(supporter->userIdentity());
  EXPECT_EQ(identities(session->participantsWithOwner()), withOwner);

  // An assigned supporter read without a lasting description names nobody.
  inquiry->setExpiringKey(dm::Inquiry::cAssignedToKey,
                          sl::asJsonString(SmartPtr<dm::OwnerOfInquiryDescription>(new dm::OwnerOfInquiryDescription)));
  inquiry->updateSupporterCache();
  ASSERT_TRUE(inquiry->isAssigned());
  EXPECT_EQ(identities(session->participantsWithOwner()), within);
  // The upkeep's look-ups run over that list.
  session->setPresenter(session->participantsWithOwner().find(anna->userIdentity()));
  touch();
  EXPECT_EQ(session->currentPresentingParticipantIdentity(), anna->userIdentity());

  inquiry->unassignSupporter();
  EXPECT_EQ(identities(session->participantsWithOwner()), within);
}

TEST_F(SessionParticipants, APresenterWhoLeavesBecomesNoneAndTheTasksOfThoseGoneAreAborted)
{
  const SmartPtr<dm::LoggedOnUser> anna = guest(), bert = guest("pc-b");
  const auto annaEntry = join(SmartPtr<dm::User>(anna.get()), -30);
  join(SmartPtr<dm::User>(bert.get()), -20);
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  route();
  session->setPresenter(session->participantsWithOwner().find(anna->userIdentity()));
  session->setControler(session->participantsWithOwner().find(anna->userIdentity()));
  main.drain();
  const SmartPtr<dm::TaskList> tasks = owner.facade->instance<dm::TaskList>();
  std::vector<std::string> aborted;
  const dm::SessionIdentity here(session->getAddr()), elsewhere("E9/Session~other");
  const struct {
    const char* type;
    dm::SessionIdentity session;
    dm::UserIdentity user;
    const char* name;
  } registered[] = {
      {dm::task_types::cDnDFileUploadTransferTask, here, anna->userIdentity(), "upload anna"},
      {dm::task_types::cDnDFileDownloadTransferTask, here, bert->userIdentity(), "download bert"},
      {dm::task_types::cSystemInformationTask, here, anna->userIdentity(), "sysinfo anna"},
      {dm::task_types::cSystemInformationTask, here, supporter->userIdentity(), "sysinfo owner"},
      {dm::task_types::cDnDFileUploadTransferTask, elsewhere, anna->userIdentity(), "upload anna elsewhere"},
  };
  for (const auto& r : registered)
    tasks->addTask(SmartPtr<dm::Task>(new NotingTask(r.type, r.session, r.user, aborted, r.name)));

  leave(annaEntry);
  EXPECT_FALSE(session->currentPresentingParticipant());
  EXPECT_FALSE(session->currentControlingParticipant());
  EXPECT_EQ(aborted, (std::vector<std::string>{"upload anna", "sysinfo anna"}));
  tasks->clear();
}

TEST_F(SessionParticipants, OneWhoReturnsUnderANewIdentityKeepsTheRole)
{
  const SmartPtr<dm::LoggedOnUser> anna = guest();
  const auto first = join(SmartPtr<dm::User>(anna.get()), -30);
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  route();
  session->setPresenter(session->participantsWithOwner().find(anna->userIdentity()));
  main.drain();
  // The same person's program again, with a new user object, renews the
  // attendance under the new identity.
  const SmartPtr<dm::LoggedOnUser> again = guest();
  ASSERT_NE(again->userIdentity(), anna->userIdentity());
  ASSERT_TRUE(first->lastingUserDescription()->isSameUser(
      dm::LastingUserDescription::createByUser(SmartPtr<dm::User>(again.get()))));
  inquiry->renewAttendance(SmartPtr<dm::User>(again.get()), {}, {});
  main.drain();
  ASSERT_EQ(session->participants().size(), 1u);
  EXPECT_EQ(session->currentPresentingParticipantIdentity(), again->userIdentity());
}

TEST_F(SessionParticipants, TheMeterStopsOnlyOnceAGuestHasBeenAndNoneIsLeft)
{
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  route();
  // Before the first guest: nothing stops it.
  meter->start();
  touch();
  EXPECT_TRUE(meter->isRunning());
  EXPECT_FALSE(session->lastGuestHasLeftSession());

  const SmartPtr<dm::LoggedOnUser> anna = guest();
  const auto entry = join(SmartPtr<dm::User>(anna.get()), 10);
  route();
  EXPECT_TRUE(meter->isRunning());
  leave(entry);
  EXPECT_FALSE(meter->isRunning());
  EXPECT_TRUE(session->lastGuestHasLeftSession());
  // After the last one, every inquiry change stops it again.
  for (int i = 0; i < 2; ++i) {
    meter->start();
    touch();
    EXPECT_FALSE(meter->isRunning()) << i;
  }
}

TEST_F(SessionParticipants, WithoutParticipantsTheIdentitiesAreEmpty)
{
  const SmartPtr<SessionImpl> session = open();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->participants().empty());
  EXPECT_EQ(std::string(session->mainParticipantIdentity()), "");
  EXPECT_EQ(std::string(session->currentPresentingParticipantIdentity()), "");
  EXPECT_EQ(std::string(session->currentControlingParticipantIdentity()), "");
  EXPECT_EQ(std::string(SessionImpl::getIdentity(SessionImpl::DescriptionPtr())), "");
  EXPECT_EQ(SessionImpl::displayName(SessionImpl::DescriptionPtr()), "");
  EXPECT_TRUE(session->everAttendedClients().empty());

  const SmartPtr<dm::LoggedOnUser> anna = guest();
  join(SmartPtr<dm::User>(anna.get()), 10);
  EXPECT_EQ(session->mainParticipantIdentity(), anna->userIdentity());
}

TEST_F(SessionParticipants, TheTwoMinimiseRulesComeFromTheConfiguration)
{
  for (const bool client : {false, true}) {
    for (const bool remoteHost : {false, true}) {
      SessionSettings settings;
      settings.minimizeClient = client;
      settings.minimizeRemoteHost = remoteHost;
      const SmartPtr<SessionImpl> session = open(settings);
      ASSERT_TRUE(session);
      EXPECT_EQ(session->hasToMinimizeAdHocModule(), client);
      EXPECT_EQ(session->hasToMinimizeRH_Module(), remoteHost);
    }
  }
}

}  // namespace
}  // namespace application::testing
