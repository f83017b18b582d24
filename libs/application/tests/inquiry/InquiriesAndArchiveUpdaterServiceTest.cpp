// One archiving and clean-up pass over the company's inquiries on a server
// clock the test sets: when a closed case may leave the list (the
// workmates' log-on bounds), what is erased and what stays, the reopening
// of a supporter's lost sessions, and the pass's one result. The rules
// compare the inquiry's local "lastmodified" stamp with server times, so
// the suite runs under UTC and under a zone with daylight saving.
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"

#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/inquiry/ClientInInquiryDescription.h"
#include "support/LogCapture.h"
#include "support/SessionLinkDoubles.h"
#include "support/SupporterServicesWorld.h"
#include "support/TimeZone.h"
#include "support/WorkmateBounds.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::Answer;
using application::testing::CountedUpdater;
using application::testing::FactoriesDouble;
using application::testing::SessionDouble;
using application::testing::SupporterKind;

class ArchivingPass : public application::testing::SupporterServicesWorld {
protected:
  ArchivingPass()
  {
    owner.facade->distributedDO_Repo()->creator().registerType<SessionDouble>();
    ownerAccount = obtain<CompanyAccount>(owner, "CompanyAccount~acme", false);
    // The supporter himself is available too, and never counts.
    if (account) account->addAvailableSupporter(*supporter);
    supporter->logonTime(DateTime(cStart, 0));
    main.drain();
  }

  // The server time of both processes, in ms since 1970.
  void now(std::int64_t ms)
  {
    for (application::testing::CompoundProcess* p : {&owner, &customer})
      p->rpc->serverTime = hx::time::DateTime(ms / 1000, static_cast<std::uint32_t>(ms % 1000));
  }
  static std::int64_t msOf(const DateTime& time) { return time.totalMs(); }
  // A workmate published by the customer's process, logged on then, and
  // available in the company.
  SmartPtr<SupporterKind> workmate(std::int64_t logonMs)
  {
    const SmartPtr<SupporterKind> mate = keep(customer.createUser<SupporterKind>("pc-w"));
    mate->logonTime(DateTime(logonMs / 1000, static_cast<std::uint32_t>(logonMs % 1000)));
    account->addAvailableSupporter(*mate);
    main.drain();
    return mate;
  }
  SmartPtr<Inquiry> closedCase()
  {
    const SmartPtr<Inquiry> inquiry = supportCase();
    if (inquiry) inquiry->close();
    main.drain();
    return inquiry;
  }
  // One pass; its results.
  std::vector<hx::ErrorID> pass()
  {
    std::vector<hx::ErrorID> results;
    const InquiriesAndArchiveUpdaterService::Result result = [&results](hx::ErrorID error) {
      results.push_back(error);
    };
    owner.facade->createLocalSingleton<InquiriesAndArchiveUpdaterService>(ownerList, archive, ownerAccount, me(),
                                                                           result);
    EXPECT_TRUE(results.empty());
    main.drain();
    EXPECT_EQ(CountedUpdater::alive, 0);
    return results;
  }
  bool archived(const SmartPtr<Inquiry>& inquiry) const
  {
    return bool(archive->archivedInquiry(InquiryIdentity(inquiry->getIdentity())));
  }
  // A new inquiry of the customer's that is no support case, on the list.
  SmartPtr<Inquiry> plainInquiry(const std::string& name)
  {
    const SmartPtr<Inquiry> inquiry = obtain<Inquiry>(customer, "Inquiry~" + name, true);
    if (!inquiry) return inquiry;
    inquiry->changeReasonOfCreation(EmptySessionForRemoteAccess_Or_Presentation);
    list->addInquiryPersistant(inquiry);
    main.drain();
    return inquiry;
  }

  SmartPtr<CompanyAccount> ownerAccount;
};

TEST_F(ArchivingPass, TheWorkmatesLogOnTimesBoundWhenAClosedCaseLeavesTheList)
{
  // Under UTC, and under a zone with daylight saving at a summer instant,
  // so that the local stamp carries an offset of two hours.
  struct Zone {
    const char* tz;
    std::int64_t closedAtMs;
  };
  const Zone zones[] = {{"UTC0", msOf(DateTime(cStart, 250))},
                        {"CET-1CEST,M3.5.0,M10.5.0/3", msOf(DateTime(1719835200, 250))}};
  for (const Zone& zone : zones)
  for (const application::testing::WorkmateBound& row : application::testing::cWorkmateBounds) {
    SCOPED_TRACE(std::string(zone.tz) + ": " + row.what);
    application::testing::TimeZone local(zone.tz);
    now(zone.closedAtMs);
    const SmartPtr<Inquiry> inquiry = closedCase();
    ASSERT_TRUE(inquiry);
    ASSERT_TRUE(listed(inquiry->getIdentity()));
    // The stamp is the closing's server time, to the second, whatever the
    // zone its text was written in.
    const std::int64_t changed = msOf(inquiry->lastModified());
    ASSERT_EQ(changed, zone.closedAtMs / 1000 * 1000);
    SmartPtr<SupporterKind> mate;
    std::int64_t base = changed;
    if (row.logonAfterChange) {
      base = changed + *row.logonAfterChange;
      mate = workmate(base);
    }
    // The local supporter logs on just now: he never counts.
    supporter->logonTime(DateTime((base + row.nowAfterLogon) / 1000, 0));
    now(base + row.nowAfterLogon);
    main.drain();
    EXPECT_EQ(pass(), (std::vector<hx::ErrorID>{hx::NoError}));
    EXPECT_TRUE(archived(inquiry));
    EXPECT_EQ(!listed(inquiry->getIdentity()), row.removed);
    if (mate) {
      account->removedAvailableSupporter(*mate);
      main.drain();
    }
  }
}

TEST_F(ArchivingPass, ErasedInquiriesGoFromListAndArchiveAndPlainOnesGoOnceTheLastClientLeft)
{
  const SmartPtr<Inquiry> erasedCase = supportCase();
  const SmartPtr<Inquiry> open = supportCase();
  const SmartPtr<Inquiry> plain = plainInquiry("plain");
  const SmartPtr<Inquiry> erasedPlain = plainInquiry("erased-plain");
  ASSERT_TRUE(erasedCase && open && plain && erasedPlain);
  archive->syncInquiry(entryOf(erasedCase));
  erasedCase->erase();
  erasedPlain->erase();
  const SmartPtr<Inquiry> attended = obtain<Inquiry>(customer, plain->getIdentity(), false);
  ASSERT_TRUE(attended);
  // A client within the inquiry: his participant entry and his identity.
  const ClientInInquiryDescription::Ptr client = ClientInInquiryDescription::createByUser(SmartPtr<User>(user.get()));
  client->joinReason(JoinByClientVeryFirstTime);
  attended->updateUserDescription(client);
  attended->updateUserIdentity(client);
  main.drain();
  const SmartPtr<Inquiry> plainCopy = obtain<Inquiry>(owner, plain->getIdentity(), false);
  ASSERT_FALSE(plainCopy->clientsWithinInquiry().empty());

  EXPECT_EQ(pass(), (std::vector<hx::ErrorID>{hx::NoError}));
  EXPECT_FALSE(listed(erasedCase->getIdentity()));
  EXPECT_FALSE(archived(erasedCase));
  EXPECT_FALSE(listed(erasedPlain->getIdentity()));
  EXPECT_FALSE(archived(erasedPlain));
  EXPECT_TRUE(listed(plain->getIdentity()));
  EXPECT_TRUE(listed(open->getIdentity()));
  EXPECT_FALSE(archived(open));
  EXPECT_FALSE(archived(plain));

  client->leaveReason(LeavedByUser);
  attended->updateUserDescription(client);
  main.drain();
  ASSERT_TRUE(plainCopy->clientsWithinInquiry().empty());
  EXPECT_EQ(pass(), (std::vector<hx::ErrorID>{hx::NoError}));
  EXPECT_FALSE(listed(plain->getIdentity()));
  EXPECT_TRUE(listed(open->getIdentity()));
  EXPECT_TRUE(open->isOpen());
}

TEST_F(ArchivingPass, AReservedTaggedSessionlessInquiryIsOvertakenAndGetsASessionWithTheDefaults)
{
  FactoriesDouble factories{*owner.facade};
  const SmartPtr<Inquiry> lost = supportCase();
  ASSERT_TRUE(lost);
  ASSERT_TRUE(lost->isReservedFor(me()));
  lost->setPersistantKey(Inquiry::cHasRemoteAccessOpenKey, "[true]");
  // A session archive that does not read.
  lost->setPersistantKey(Inquiry::cSessionArchiveKey, "[[\"1.0\",");
  main.drain();
  ASSERT_TRUE(lost->isTaggedForHavingRemoteAccess());
  ASSERT_TRUE(lost->assignedSession().empty());
  norvale::testing::LogCapture log;
  EXPECT_EQ(pass(), (std::vector<hx::ErrorID>{hx::NoError}));
  EXPECT_EQ(factories.jobs, (std::vector<std::string>{"create " + lost->getIdentity()}));
  ASSERT_EQ(factories.configurations.size(), 1u);
  EXPECT_TRUE(factories.configurations.front());
  EXPECT_EQ(log.linesWith("a session started without a configuration gets the defaults").size(), 1u);
  EXPECT_FALSE(lost->assignedSession().empty());
  EXPECT_TRUE(lost->isAssignedTo(me()));
  EXPECT_EQ(application::testing::CountedCreator::alive, 0);
}

TEST_F(ArchivingPass, AFailedArchiveCreationLeavesItsInquiryAndTheFirstErrorIsTheResult)
{
  const SmartPtr<Inquiry> good = closedCase();
  const SmartPtr<Inquiry> broken = closedCase();
  ASSERT_TRUE(good && broken);
  // Its read model cannot be made: the description it names is nowhere.
  broken->setPersistantKey(Inquiry::cDescriptionKey, "InquiryDescription~nirgends");
  FactoriesDouble factories{*owner.facade};
  const SmartPtr<Inquiry> lost = supportCase();
  lost->setPersistantKey(Inquiry::cHasRemoteAccessOpenKey, "[true]");
  factories.createAnswer = hx::sl_TimeOut;
  main.drain();
  now(msOf(DateTime(cStart + 7200, 0)));
  const std::vector<hx::ErrorID> results = pass();
  ASSERT_EQ(results.size(), 1u);
  // The archive's failure (the missing description) answers before the
  // session start's sl_TimeOut, and the first error is the result.
  EXPECT_EQ(results.front(), hx::hx_DoesNotExists);
  EXPECT_FALSE(archived(broken));
  EXPECT_TRUE(listed(broken->getIdentity()));
  EXPECT_TRUE(archived(good));
  EXPECT_FALSE(listed(good->getIdentity()));
  // The session start was asked for all the same.
  EXPECT_EQ(std::count(factories.jobs.begin(), factories.jobs.end(), "create " + lost->getIdentity()), 1);
}

TEST_F(ArchivingPass, NothingToDoGivesNoErrorPostedAndAnEmptyResultCallbackIsSkipped)
{
  EXPECT_EQ(pass(), (std::vector<hx::ErrorID>{hx::NoError}));
  owner.facade->createLocalSingleton<InquiriesAndArchiveUpdaterService>(
      ownerList, archive, ownerAccount, me(), InquiriesAndArchiveUpdaterService::Result());
  main.drain();
  EXPECT_EQ(CountedUpdater::alive, 0);
}

}  // namespace
