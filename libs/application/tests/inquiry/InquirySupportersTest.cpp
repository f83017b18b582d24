// Which supporter reserved, works on and first had an inquiry: the
// transitions of the four supporter keys, the tests on them, and the
// assignment that vanishes when the supporter's connection ends.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "support/InquiryWorld.h"

#include <gtest/gtest.h>

namespace application::testing {
namespace {

using dm::Inquiry;

class InquirySupporters : public InquiryWorld {
protected:
  InquirySupporters()
  {
    s = user<SupporterKind>(supporterSide);
    s->account = "sam@acme";
    t = user<SupporterKind>(supporterSide, "pc2");
    t->account = "tom@acme";
    mine = supporterSide.createInquiry(main, "i1");
    made.push_back(SmartPtr<dm::DomainObject>(mine.get()));
  }

  // The account named in each of the four keys as the store holds them
  // ("-" for an absent key), in the order reserved, assigned, last
  // assigned, very first.
  std::string keys()
  {
    mine->updateSupporterCache();
    const auto name = [](const Inquiry::OwnerPtr& owner) { return owner ? owner->accountName() : std::string("-"); };
    return name(mine->reserver()) + " " + name(mine->assignedSupporter()) + " " +
           name(mine->lastAssignedSupporter()) + " " + name(mine->veryFirstSupporter());
  }
  std::size_t callsOfMine()
  {
    std::size_t n = 0;
    for (const StoreCall& call : shared.callsOf("home-s"))
      if (call.key == "Inquiry~i1") ++n;
    return n;
  }

  SmartPtr<SupporterKind> s, t;
  SmartPtr<Inquiry> mine;
};

TEST_F(InquirySupporters, TransitionTable)
{
  struct Row {
    const char* name;
    std::function<void(Inquiry&)> before;
    std::function<void(Inquiry&)> event;
    const char* expected;  // reserved assigned last first
  };
  const auto overtakeS = [this](Inquiry& i) { i.overtakeInquiryBySupporter(s); };
  const auto overtakeT = [this](Inquiry& i) { i.overtakeInquiryBySupporter(t); };
  const auto reserveS = [this](Inquiry& i) { i.reserveForSupporter(SmartPtr<dm::Supporter>(s.get())); };
  const auto reserveT = [this](Inquiry& i) { i.reserveForSupporter(SmartPtr<dm::Supporter>(t.get())); };
  const auto none = [](Inquiry&) {};
  const Row rows[] = {
      {"overtake an unclaimed one", none, overtakeS, "sam@acme sam@acme sam@acme sam@acme"},
      {"overtake one T holds", overtakeT, overtakeS, "sam@acme sam@acme sam@acme tom@acme"},
      {"overtake one reserved for T", reserveT, overtakeS, "sam@acme sam@acme sam@acme tom@acme"},
      {"update the assignment of T's", overtakeT, [this](Inquiry& i) { i.updateAssignedSupporter(s); },
       "sam@acme sam@acme sam@acme tom@acme"},
      {"update an unclaimed one", none, [this](Inquiry& i) { i.updateAssignedSupporter(s); },
       "sam@acme sam@acme sam@acme sam@acme"},
      {"reserve an unclaimed one", none, reserveS, "sam@acme - - sam@acme"},
      {"reserve one reserved for T", reserveT, reserveS, "sam@acme - - tom@acme"},
      {"reserve one assigned to T", overtakeT, reserveS, "sam@acme - - tom@acme"},
      {"reserve one reserved for S", reserveS, reserveS, "sam@acme - - sam@acme"},
      {"reserve one assigned to S", overtakeS, reserveS, "sam@acme sam@acme sam@acme sam@acme"},
      {"reserve a registered supporter", none,
       [](Inquiry& i) { i.reserveForSupporter("Rita", "rita@acme", dm::CompanyAccountIdentity("acme")); },
       "rita@acme - - rita@acme"},
      {"unassign an assigned one", overtakeS, [](Inquiry& i) { i.unassignSupporter(); },
       "sam@acme - - sam@acme"},
      {"unassign an unclaimed one", none, [](Inquiry& i) { i.unassignSupporter(); }, "- - - -"},
      {"unreserve an assigned one", overtakeS, [](Inquiry& i) { i.unreserveSupporter(); }, "- - - sam@acme"},
      {"overtake by nobody", none, [](Inquiry& i) { i.overtakeInquiryBySupporter(SmartPtr<dm::Supporter>()); },
       "- - - -"},
      {"reserve nobody", none, [](Inquiry& i) { i.reserveForSupporter(Inquiry::OwnerPtr()); }, "- - - -"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    mine = supporterSide.createInquiry(main, "t" + std::to_string(++n));
    ASSERT_TRUE(mine);
    made.push_back(SmartPtr<dm::DomainObject>(mine.get()));
    row.before(*mine);
    main.drain();
    row.event(*mine);
    main.drain();
    EXPECT_EQ(keys(), row.expected);
    // What the store holds is what the caches say.
    const auto fields = stored("t" + std::to_string(n));
    EXPECT_EQ(fields.count("cReservedBy"), mine->isReserved() ? 1u : 0u);
    EXPECT_EQ(fields.count("cAssignedTo"), mine->isAssigned() ? 1u : 0u);
    EXPECT_EQ(fields.count("cLastAssignedTo"), mine->hasLastAssignedSupporter() ? 1u : 0u);
    EXPECT_EQ(fields.count("cFormerSupporter"), mine->wasOrIsAssigned() ? 1u : 0u);
  }
}

TEST_F(InquirySupporters, OvertakingAnUnclaimedInquirySetsEveryTest)
{
  mine->overtakeInquiryBySupporter(s);
  main.drain();
  EXPECT_TRUE(mine->isAssigned());
  EXPECT_TRUE(mine->isAssignedTo(s));
  EXPECT_FALSE(mine->isAssignedTo(t));
  EXPECT_TRUE(mine->isReservedFor(SmartPtr<dm::Supporter>(s.get())));
  EXPECT_TRUE(mine->isReservedFor(s->userIdentity()));
  EXPECT_FALSE(mine->isReservedFor(t->userIdentity()));
  EXPECT_TRUE(mine->isReservedFor(std::string("sam@acme")));
  EXPECT_FALSE(mine->isReservedFor(std::string("Sam@acme")));
  EXPECT_TRUE(mine->wasOrIsAssigned());
  EXPECT_FALSE(mine->isNew());
  EXPECT_FALSE(mine->isUnclaimed());
  EXPECT_FALSE(mine->lostAssignedSupporter());
  EXPECT_TRUE(mine->hasLastAssignedSupporter());
  // The assignment is an expiring key, the other three are not.
  EXPECT_EQ(mine->lifecycles().at("cAssignedTo"), dm::ServerDO::EXPIRING_KEY);
  for (const char* key : {"cReservedBy", "cLastAssignedTo", "cFormerSupporter"})
    EXPECT_EQ(mine->lifecycles().at(key), dm::ServerDO::PERSISTANT_KEY) << key;

  mine->unassignSupporter();
  main.drain();
  EXPECT_TRUE(mine->isReserved());
  EXPECT_FALSE(mine->hasLastAssignedSupporter());
  EXPECT_FALSE(mine->lostAssignedSupporter());
  mine->unreserveSupporter();
  main.drain();
  EXPECT_TRUE(mine->isUnclaimed());
  EXPECT_TRUE(mine->wasOrIsAssigned());
  EXPECT_EQ(mine->veryFirstSupporter()->accountName(), "sam@acme");
}

TEST_F(InquirySupporters, ARepeatedOvertakeOrReserveByTheHolderChangesNothingStampIncluded)
{
  mine->overtakeInquiryBySupporter(s);
  main.drain();
  const std::string stamp = mine->get("lastmodified");
  const std::size_t calls = callsOfMine();
  clockAt(7);
  mine->overtakeInquiryBySupporter(s);
  mine->reserveForSupporter(SmartPtr<dm::Supporter>(s.get()));
  main.drain();
  EXPECT_EQ(mine->get("lastmodified"), stamp);
  EXPECT_EQ(callsOfMine(), calls);

  // The same holds for a reservation alone.
  const auto other = supporterSide.createInquiry(main, "i2");
  made.push_back(SmartPtr<dm::DomainObject>(other.get()));
  other->reserveForSupporter("Rita", "rita@acme", dm::CompanyAccountIdentity("acme"));
  main.drain();
  const std::string reserved = other->get("lastmodified");
  clockAt(12);
  other->reserveForSupporter("Rita", "rita@acme", dm::CompanyAccountIdentity("acme"));
  main.drain();
  EXPECT_EQ(other->get("lastmodified"), reserved);
}

TEST_F(InquirySupporters, TheAssignmentVanishesForTheCustomerWhenTheSupportersConnectionEnds)
{
  mine->overtakeInquiryBySupporter(s);
  main.drain();
  const auto seen = customer.findInquiry(main, "i1");
  ASSERT_TRUE(seen);
  made.push_back(SmartPtr<dm::DomainObject>(seen.get()));
  ASSERT_TRUE(seen->isAssigned());
  EXPECT_FALSE(seen->lostAssignedSupporter());

  supporterSide.kvs->logOff();
  main.drain();
  EXPECT_FALSE(seen->isAssigned());
  EXPECT_TRUE(seen->isReserved());
  EXPECT_TRUE(seen->lostAssignedSupporter());
  EXPECT_TRUE(seen->hasLastAssignedSupporter());
  EXPECT_TRUE(seen->wasOrIsAssigned());
}

}  // namespace
}  // namespace application::testing
