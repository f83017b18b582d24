// The facade's compound look-ups over one seeded store: every member driven
// to its result (checked by address or identity) or its first error, once,
// never a success after an error; the pairing of users and resources; the
// list members' empty and partial lists; and find-or-create with a missing
// list, an existing one and a find that times out.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/company/CompanyAccountNameIdentity.h"
#include "domainmodel/computer/WindowsSessionResource.h"
#include "domainmodel/computer/impl/WindowsSessionResourceImpl.h"
#include "domainmodel/inquiry/ComputerInquiries.h"
#include "domainmodel/inquiry/InquiryIdentity.h"
#include "domainmodel/session/SessionName.h"
#include "domainmodel/user/UserIdentity.h"
#include "support/LookupWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using application::service::DO_Repository;
using application::testing::Outcome;
using namespace application::dm;

class CompoundLookups : public application::testing::LookupWorld {
protected:
  DO_Repository& facade() { return *reader.facade; }

  // The reader's own copy of a stored object, found through the facade.
  template <class T>
  SmartPtr<T> stored(const std::string& identity)
  {
    Outcome found;
    SmartPtr<T> object;
    const auto note = found.onObject<T>();
    facade().findOnServer<T>(Identity(identity), [&](const SmartPtr<T>& o) { object = o; note(o); },
                             found.onError());
    main.drain();
    EXPECT_EQ(found.successes, 1) << identity << ": " << found.error;
    return keep(object);
  }
  // The reader's copy of a published user.
  SmartPtr<User> published(const SmartPtr<LoggedOnUser>& user)
  {
    Outcome found;
    SmartPtr<User> copy;
    facade().findUser(user->userIdentity(), [&](const SmartPtr<User>& u) { copy = u; ++found.successes; },
                      found.onError());
    main.drain();
    EXPECT_EQ(found.successes, 1) << found.error;
    return keep(copy);
  }
  using ObjectList = DO_Repository::ObjectList;
  SmartPtr<ObjectList> listOf(std::initializer_list<SmartPtr<DomainObject>> items)
  {
    SmartPtr<ObjectList> list(new ObjectList());
    for (const auto& item : items) list->push_back(item);
    return list;
  }

  // One member of the family: how to start it, and what it must give.
  struct Row {
    const char* name;
    std::function<void(Outcome&)> start;
    std::string result;                 // when it succeeds
    hx::ErrorID error = hx::NoError;  // when it fails
    bool inside = false;              // answered inside the call
  };
  void check(const Row& row)
  {
    SCOPED_TRACE(row.name);
    Outcome outcome;
    row.start(outcome);
    outcome.returned = true;
    main.drain();
    EXPECT_EQ(outcome.inside, row.inside);
    if (row.error != hx::NoError) {
      EXPECT_EQ(outcome.errors, 1);
      EXPECT_EQ(outcome.successes, 0) << outcome.result;
      EXPECT_EQ(outcome.error, row.error);
    } else {
      EXPECT_EQ(outcome.errors, 0) << outcome.error;
      EXPECT_EQ(outcome.successes, 1);
      EXPECT_EQ(outcome.result, row.result);
    }
  }
};

TEST_F(CompoundLookups, EveryMemberReachesItsObjectOrItsFirstError)
{
  ASSERT_EQ(users.size(), 2u);
  ASSERT_TRUE(session && inquiry && archive && assigned);
  const std::string a = users[0]->getAddr(), b = users[1]->getAddr();
  const std::string resA = resourceOf(users[0]), resB = resourceOf(users[1]);
  ASSERT_FALSE(resA.empty());
  ASSERT_NE(resA, resB);
  const UserIdentity theSupporter = supporter->userIdentity();
  const UserIdentity theCustomer = user->userIdentity();
  const std::string acme = account->getIdentity();
  const CompanyAccountIdentity acmeId("acme");
  const CompanyAccountNameIdentity acmeName(cCompanyId);
  // A company ID and a session name whose entries hold another class.
  seed("CompanyAccountName~5555555555", {{"$type", "Inquiry"}, {"$version", "1.0"}});
  seed("SessionName~44444444", {{"$type", "CompanyAccountName"}, {"$version", "1.0"}});
  // A session name whose inquiry is not in the store.
  seed("SessionName~33333333", {{"$type", "SessionName"}, {"$version", "1.0"}, {"Inquiry", "Inquiry~gone"}});
  Outcome missing;
  facade().findInquiryByIdentity(InquiryIdentity("Inquiry~never"), missing.onObject<Inquiry>(), missing.onError());
  main.drain();
  ASSERT_EQ(missing.errors, 1);
  const hx::ErrorID inquiryFindError = missing.error;

  const SmartPtr<Computer> pc = stored<Computer>(cComputer);
  const SmartPtr<CompanyAccount> theAccount = stored<CompanyAccount>(acme);
  const SmartPtr<Inquiry> assignedCopy = stored<Inquiry>(inquiry->getIdentity());
  const SmartPtr<Inquiry> unassigned = stored<Inquiry>(obtain<Inquiry>(customer, "Inquiry~u1", true)->getIdentity());
  ASSERT_TRUE(pc && theAccount && assignedCopy && unassigned);
  SmartPtr<Supporter> supporterObject;
  facade().findSupporter(theSupporter, [&](const SmartPtr<Supporter>& s) { supporterObject = keep(s); }, {});
  main.drain();
  ASSERT_TRUE(supporterObject);
  const SmartPtr<User> customerCopy = published(user);
  ASSERT_TRUE(customerCopy);

  const SmartPtr<ComputerInquiries> companyList = stored<ComputerInquiries>(account->inquiriesIdentity());
  ASSERT_TRUE(companyList);
  ASSERT_EQ(companyList->inquiryTreatments().size(), 2u);
  const SmartPtr<application::testing::FakeLocalComputerInquiry> membership(
      new application::testing::FakeLocalComputerInquiry);
  membership->setIdentity(account->inquiriesIdentity());
  const SmartPtr<application::testing::FakeLocalComputer> here(new application::testing::FakeLocalComputer);
  here->membership = SmartPtr<LocalComputerInquiry>(membership.get());

  const std::vector<Row> rows = {
      // Users, supporters, computers and session resources.
      {"findUser", [&](Outcome& o) { facade().findUser(theSupporter, o.onObject<User>(), o.onError()); },
       supporter->getAddr()},
      {"findSupporter", [&](Outcome& o) { facade().findSupporter(theSupporter, o.onObject<Supporter>(), o.onError()); },
       supporter->getAddr()},
      {"findSupporter of a customer",
       [&](Outcome& o) { facade().findSupporter(theCustomer, o.onObject<Supporter>(), o.onError()); }, "",
       hx::sl_WrongType},
      {"forewardIfIsSupporter of a customer",
       [&](Outcome& o) { facade().forewardIfIsSupporter(customerCopy, o.onObject<Supporter>(), o.onError()); }, "",
       hx::sl_WrongType, true},
      {"findComputer", [&](Outcome& o) { facade().findComputer(Identity(cComputer), o.onObject<Computer>(), o.onError()); },
       cComputer},
      {"findComputerByUserIdentity",
       [&](Outcome& o) { facade().findComputerByUserIdentity(users[1]->userIdentity(), o.onObject<Computer>(), o.onError()); },
       cComputer},
      {"findWindowsResource",
       [&](Outcome& o) { facade().findWindowsResource(resB, o.onObject<WindowsSessionResource>(), o.onError()); }, resB},
      {"findWindowsResourceOfUserIdentity",
       [&](Outcome& o) {
         facade().findWindowsResourceOfUserIdentity(users[0]->userIdentity(), o.onObject<WindowsSessionResource>(),
                                                    o.onError());
       },
       resA},
      {"findUsersOfComputer", [&](Outcome& o) { facade().findUsersOfComputer(pc, o.onList(), o.onError()); },
       Outcome::join({a, b})},
      {"findResourcesByComputer", [&](Outcome& o) { facade().findResourcesByComputer(pc, o.onList(), o.onError()); },
       Outcome::join({resA, resB})},
      {"findUserWithResourcesByComputer",
       [&](Outcome& o) { facade().findUserWithResourcesByComputer(pc, o.onPairs(), o.onError()); },
       Outcome::join({a + "+" + resA, b + "+" + resB})},
      {"findUsersOfComputer of none",
       [&](Outcome& o) { facade().findUsersOfComputer(SmartPtr<Computer>(), o.onList(), o.onError()); }, "[]",
       hx::NoError, true},
      {"findResourcesByComputer of none",
       [&](Outcome& o) { facade().findResourcesByComputer(SmartPtr<Computer>(), o.onList(), o.onError()); }, "[]",
       hx::NoError, true},
      {"findUserWithResourcesByComputer of none",
       [&](Outcome& o) { facade().findUserWithResourcesByComputer(SmartPtr<Computer>(), o.onPairs(), o.onError()); },
       "[]", hx::NoError, true},
      // Company accounts and their lists.
      {"findCompanyAccountOfUserIdentity",
       [&](Outcome& o) {
         facade().findCompanyAccountOfUserIdentity(theSupporter, o.onObject<CompanyAccount>(), o.onError());
       },
       acme},
      {"findCompanyAccountOfUserIdentity of a customer",
       [&](Outcome& o) { facade().findCompanyAccountOfUserIdentity(theCustomer, o.onObject<CompanyAccount>(), o.onError()); },
       "", hx::sl_WrongType},
      {"findCompanyAccountOfInquiryOwner",
       [&](Outcome& o) { facade().findCompanyAccountOfInquiryOwner(assignedCopy, o.onObject<CompanyAccount>(), o.onError()); },
       acme},
      {"findCompanyAccountOfInquiryOwner of an unassigned inquiry",
       [&](Outcome& o) { facade().findCompanyAccountOfInquiryOwner(unassigned, o.onObject<CompanyAccount>(), o.onError()); },
       "", hx::hx_DoesNotExists},
      {"findCompanyAccountOfInquiryOwnerBySessionNameIdentity",
       [&](Outcome& o) {
         facade().findCompanyAccountOfInquiryOwnerBySessionNameIdentity(sessionName, o.onObject<CompanyAccount>(),
                                                                        o.onError());
       },
       acme},
      {"findCompanyAccountFromCompanyAccountNameIdentity",
       [&](Outcome& o) {
         facade().findCompanyAccountFromCompanyAccountNameIdentity(acmeName, o.onObject<DomainObject>(), o.onError());
       },
       acme},
      {"findCompanyAccountFromCompanyAccountNameIdentity of another class",
       [&](Outcome& o) {
         facade().findCompanyAccountFromCompanyAccountNameIdentity(CompanyAccountNameIdentity("5555555555"),
                                                                   o.onObject<DomainObject>(), o.onError());
       },
       "", hx::sl_WrongType},
      {"findInquiriesFromCompanyAccountIdentity",
       [&](Outcome& o) { facade().findInquiriesFromCompanyAccountIdentity(acmeId, o.onObject<DomainObject>(), o.onError()); },
       account->inquiriesIdentity()},
      {"findInquiriesFromSupporter",
       [&](Outcome& o) { facade().findInquiriesFromSupporter(supporterObject, o.onObject<DomainObject>(), o.onError()); },
       account->inquiriesIdentity()},
      {"findInquiriesArchiveFromCompanyAccountIdentity",
       [&](Outcome& o) {
         facade().findInquiriesArchiveFromCompanyAccountIdentity(acmeId, o.onObject<DomainObject>(), o.onError());
       },
       archive->getIdentity()},
      {"findInquiriesArchiveFromSupporter",
       [&](Outcome& o) { facade().findInquiriesArchiveFromSupporter(supporterObject, o.onObject<DomainObject>(), o.onError()); },
       archive->getIdentity()},
      {"findAssignedComputersFromCompanyAccountIdentity",
       [&](Outcome& o) {
         facade().findAssignedComputersFromCompanyAccountIdentity(acmeId, o.onObject<DomainObject>(), o.onError());
       },
       assigned->getIdentity()},
      {"findAssignedComputersFromCompanyAccountNameIdentity",
       [&](Outcome& o) {
         facade().findAssignedComputersFromCompanyAccountNameIdentity(acmeName, o.onObject<DomainObject>(), o.onError());
       },
       assigned->getIdentity()},
      {"findOrCreateAssignedComputersFromCompanyAccountIdentity by company ID",
       [&](Outcome& o) {
         facade().findOrCreateAssignedComputersFromCompanyAccountIdentity(acmeName, o.onObject<DomainObject>(),
                                                                          o.onError());
       },
       assigned->getIdentity()},
      {"findOrCreateInquiriesArchiveFromSupporter",
       [&](Outcome& o) {
         facade().findOrCreateInquiriesArchiveFromSupporter(supporterObject, o.onObject<DomainObject>(), o.onError());
       },
       archive->getIdentity()},
      // Computers' lists, inquiries, session names and sessions.
      {"findComputerInquiriesByComputer",
       [&](Outcome& o) { facade().findComputerInquiriesByComputer(pc, o.onObject<ComputerInquiries>(), o.onError()); },
       pc->computerInquriesIdentity()},
      {"findInquiriesByComputerInquiries",
       [&](Outcome& o) { facade().findInquiriesByComputerInquiries(companyList, o.onList(), o.onError()); },
       Outcome::join({inquiry->getIdentity()})},
      {"findInquiriesByLocalComputer",
       [&](Outcome& o) { facade().findInquiriesByLocalComputer(here, o.onList(), o.onError()); },
       Outcome::join({inquiry->getIdentity()})},
      {"findSessionName",
       [&](Outcome& o) { facade().findSessionName(sessionName, o.onObject<SessionName>(), o.onError()); },
       std::string(sessionName)},
      {"findSessionName of another class",
       [&](Outcome& o) {
         facade().findSessionName(SessionNameIdentity("44444444"), o.onObject<SessionName>(), o.onError());
       },
       "", hx::sl_WrongType},
      {"findInquiryBySessionNameIdentity",
       [&](Outcome& o) { facade().findInquiryBySessionNameIdentity(sessionName, o.onObject<Inquiry>(), o.onError()); },
       inquiry->getIdentity()},
      {"findSessionByInquiryIdentity",
       [&](Outcome& o) {
         facade().findSessionByInquiryIdentity(InquiryIdentity(inquiry->getIdentity()), o.onObject<Session>(),
                                               o.onError());
       },
       sessionAddress},
      {"findSessionBySessionNameIdentity",
       [&](Outcome& o) { facade().findSessionBySessionNameIdentity(sessionName, o.onObject<Session>(), o.onError()); },
       sessionAddress},
      {"findSessionBySessionNameIdentity with the inquiry gone",
       [&](Outcome& o) {
         facade().findSessionBySessionNameIdentity(SessionNameIdentity("33333333"), o.onObject<Session>(), o.onError());
       },
       "", inquiryFindError},
      {"findSessionByInquiry of none",
       [&](Outcome& o) { facade().findSessionByInquiry(SmartPtr<Inquiry>(), o.onObject<Session>(), o.onError()); }, "",
       hx::sl_WrongState, true},
  };
  for (const Row& row : rows) check(row);
  // The computer's list did not exist and was made.
  EXPECT_TRUE(CompoundWorld::stored(pc->computerInquriesIdentity()));
}

TEST_F(CompoundLookups, ASessionNameNoLongerOnTheServerFindsNoInquiry)
{
  seed("SessionName~22222222", {{"$type", "SessionName"}, {"$version", "1.0"}, {"Inquiry", "Inquiry~x9"}});
  SmartPtr<SessionName> name;
  facade().findSessionName(SessionNameIdentity("22222222"), [&](const SmartPtr<SessionName>& n) { name = keep(n); },
                           {});
  main.drain();
  ASSERT_TRUE(name);
  ASSERT_TRUE(name->syncState() & ServerDO::ALIVE_ON_SERVER);
  removeKey("SessionName~22222222");
  ASSERT_FALSE(name->syncState() & ServerDO::ALIVE_ON_SERVER);
  const std::size_t first = shared.calls().size();
  Outcome outcome;
  facade().findInquiry(name, outcome.onObject<Inquiry>(), outcome.onError());
  outcome.returned = true;
  main.drain();
  EXPECT_FALSE(outcome.inside);
  EXPECT_EQ(outcome.errors, 1);
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(outcome.error, hx::hx_DoesNotExists);
  EXPECT_TRUE(readerCallsOf("Inquiry~x9", first).empty()) << testing::PrintToString(readerCallsOf("Inquiry~x9", first));
}

TEST_F(CompoundLookups, UsersArePairedInTheirOrderWithTheFirstResourceOfTheirAddress)
{
  const SmartPtr<User> first = published(users[0]);
  const SmartPtr<User> second = published(user);  // the customer's resource is not among them
  const SmartPtr<User> third = published(users[1]);
  ASSERT_TRUE(first && second && third);
  const auto resource = [&](const std::string& address) {
    SmartPtr<WindowsSessionResource> found;
    facade().findWindowsResource(address, [&](const SmartPtr<WindowsSessionResource>& r) { found = keep(r); }, {});
    main.drain();
    return found;
  };
  const SmartPtr<WindowsSessionResource> ofThird = resource(resourceOf(users[1]));
  const SmartPtr<WindowsSessionResource> ofFirst = resource(resourceOf(users[0]));
  ASSERT_TRUE(ofThird && ofFirst);
  const auto zip = [&](const SmartPtr<ObjectList>& resources, const SmartPtr<ObjectList>& people) {
    std::vector<std::pair<User*, WindowsSessionResource*>> pairs;
    bool called = false;
    facade().zipResourcesAndUser(resources, people, [&](const SmartPtr<DO_Repository::UserAndResourceList>& list) {
      called = true;
      for (const auto& [u, r] : *list) pairs.emplace_back(u.get(), r.get());
    });
    EXPECT_TRUE(called) << "answered inside the call";
    return pairs;
  };
  using Pairs = std::vector<std::pair<User*, WindowsSessionResource*>>;
  EXPECT_EQ(zip(listOf({SmartPtr<DomainObject>(ofThird.get()), SmartPtr<DomainObject>(ofFirst.get())}),
                listOf({SmartPtr<DomainObject>(first.get()), SmartPtr<DomainObject>(second.get()),
                        SmartPtr<DomainObject>(third.get())})),
            (Pairs{{first.get(), ofFirst.get()}, {third.get(), ofThird.get()}}));

  // Two resources under one address: the first pairs.
  SmartPtr<WindowsSessionResourceImpl> one(new WindowsSessionResourceImpl), two(new WindowsSessionResourceImpl);
  for (const auto& copy : {one, two}) {
    copy->setForeign(true);
    copy->setObjAddr(resourceOf(users[0]));
  }
  EXPECT_EQ(zip(listOf({SmartPtr<DomainObject>(one.get()), SmartPtr<DomainObject>(two.get())}),
                listOf({SmartPtr<DomainObject>(first.get())})),
            (Pairs{{first.get(), one.get()}}));
}

TEST_F(CompoundLookups, AListLeavesOutWhatWasNotFoundAndNeverCallsItsErrorCallback)
{
  const SmartPtr<Computer> pc = stored<Computer>(cComputer);
  ASSERT_TRUE(pc);
  // The second home is gone: its user's entry is removed from the store.
  removeKey(users[1]->getAddr());
  Outcome outcome;
  facade().findUsersOfComputer(pc, outcome.onList(), outcome.onError());
  main.drain();
  EXPECT_EQ(outcome.errors, 0);
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_EQ(outcome.result, Outcome::join({users[0]->getAddr()}));

  Outcome pairs;
  facade().findUserWithResourcesByComputer(pc, pairs.onPairs(), pairs.onError());
  main.drain();
  EXPECT_EQ(pairs.errors, 0);
  EXPECT_EQ(pairs.result, Outcome::join({users[0]->getAddr() + "+" + resourceOf(users[0])}));
}

TEST_F(CompoundLookups, FindOrCreateMakesAMissingListAndOnlyFindsAnExistingOne)
{
  const SmartPtr<CompanyAccount> bare = obtain<CompanyAccount>(customer, "CompanyAccount~bare", true);
  ASSERT_TRUE(bare);
  ASSERT_FALSE(CompoundWorld::stored(bare->inquiriesIdentity()));
  const SmartPtr<CompanyAccount> readersBare = stored<CompanyAccount>("CompanyAccount~bare");
  const SmartPtr<CompanyAccount> readersAcme = stored<CompanyAccount>(account->getIdentity());
  const std::size_t first = shared.calls().size();

  Outcome made;
  facade().findOrCreateInquiriesFromCompanyAccount(readersBare, made.onObject<DomainObject>(), made.onError());
  main.drain();
  EXPECT_EQ(made.errors, 0) << made.error;
  EXPECT_EQ(made.successes, 1);
  EXPECT_EQ(made.result, bare->inquiriesIdentity());
  EXPECT_EQ(entry(bare->inquiriesIdentity())["$type"], "Inquiries");

  Outcome found;
  facade().findOrCreateInquiriesFromCompanyAccount(readersAcme, found.onObject<DomainObject>(), found.onError());
  main.drain();
  EXPECT_EQ(found.successes, 1);
  EXPECT_EQ(found.result, account->inquiriesIdentity());
  // Nothing was written for the existing list.
  for (const std::string& method : readerCallsOf(account->inquiriesIdentity(), first))
    EXPECT_EQ(method.find("combine"), std::string::npos) << method;
}

TEST_F(CompoundLookups, AFindThatTimesOutCreatesAndTheExistingEntriesSurvive)
{
  const SmartPtr<CompanyAccount> readersAcme = stored<CompanyAccount>(account->getIdentity());
  ASSERT_TRUE(readersAcme);
  std::map<std::string, std::string> before = entry(account->assignedComputersIdentity());
  before.erase("");
  before["pc-1"] = "kept";
  seed(account->assignedComputersIdentity(), before);
  // The find's subscription answers as a silent server does.
  reader.kvs->failNext("kvs::subscribe", hx::sl_TimeOut);
  Outcome outcome;
  facade().findOrCreateAssignedComputersFromCompanyAccount(readersAcme, outcome.onObject<DomainObject>(),
                                                           outcome.onError());
  main.drain();
  EXPECT_EQ(reader.kvs->faultsLeft("kvs::subscribe"), 0) << "the find met the time-out";
  EXPECT_EQ(outcome.errors, 0) << outcome.error;
  EXPECT_EQ(outcome.successes, 1);
  EXPECT_EQ(outcome.result, account->assignedComputersIdentity());
  EXPECT_EQ(entry(account->assignedComputersIdentity())["pc-1"], "kept");
}

TEST_F(CompoundLookups, ASupporterWithoutCompanyFindsNoInquiriesAndCreatesNothing)
{
  const SmartPtr<Supporter> nobodys(new Supporter);
  const std::size_t keys = shared.store().entries().size();
  const std::size_t first = shared.calls().size();
  Outcome outcome;
  facade().findInquiriesFromSupporter(nobodys, outcome.onObject<DomainObject>(), outcome.onError());
  main.drain();
  EXPECT_EQ(outcome.successes, 0);
  EXPECT_EQ(outcome.errors, 1);
  EXPECT_EQ(outcome.error, hx::hx_WrongParameter);
  EXPECT_EQ(shared.store().entries().size(), keys);
  EXPECT_EQ(shared.calls().size(), first);
}

}  // namespace
