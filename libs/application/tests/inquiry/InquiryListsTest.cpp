// The company's and a computer's list of inquiries against the stand-in
// store: the entries and their keys, the listing, the running number, the
// closing of a support case with its message, and the erasure.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiriesImpl.h"
#include "domainmodel/session/ChatImpl.h"
#include "service/DO_Repository.h"
#include "support/InquiryWorld.h"
#include "support/StoreClient.h"

#include <gtest/gtest.h>

#include <functional>

namespace application::testing {
namespace {

using dm::Inquiry;
using dm::InquiriesImpl;

class InquiryLists : public InquiryWorld {
protected:
  InquiryLists()
  {
    s = user<SupporterKind>(supporterSide);
    list = keep(supporterSide.obtain<InquiriesImpl>(main, "Inquiries~acme", true));
  }
  template <class T>
  SmartPtr<T> keep(const SmartPtr<T>& object)
  {
    if (object) made.push_back(SmartPtr<dm::DomainObject>(object.get()));
    return object;
  }
  // A support case (or a plain session's frame) of the supporter with a
  // history chat, entered in the list.
  SmartPtr<Inquiry> entered(const std::string& name, dm::ReasonOfInquiryCreation reason,
                            bool withHistory = true)
  {
    const SmartPtr<Inquiry> i = keep(supporterSide.createInquiry(main, name));
    if (!i) return i;
    i->changeReasonOfCreation(reason);
    if (withHistory) {
      Answer answer;
      supporterSide.facade->createChat(answer.onObject(), answer.onError());
      main.drain();
      const SmartPtr<dm::ChatImpl> history = keep(answer.as<dm::ChatImpl>());
      EXPECT_TRUE(history) << answer.error;
      if (history) i->historyIdentity(SmartPtr<dm::Chat>(history.get()));
      chats[name] = history;
    }
    list->addInquiryPersistant(i);
    main.drain();
    return i;
  }
  // The CHAT postings of the inquiry's history as "sender|identity|text".
  std::vector<std::string> chatLines(const std::string& name)
  {
    std::vector<std::string> lines;
    const auto found = chats.find(name);
    if (found == chats.end() || !found->second) return lines;
    for (const auto& [key, posting] : found->second->getChatRecord())
      if (posting && posting->type == dm::CHAT)
        lines.push_back(posting->senderName + "|" + std::string(posting->senderIdentity) + "|" + posting->text);
    return lines;
  }

  SmartPtr<SupporterKind> s;
  SmartPtr<InquiriesImpl> list;
  std::map<std::string, SmartPtr<dm::ChatImpl>> chats;
};

TEST_F(InquiryLists, BothTypeNamesMakeTheListThatPassesAsAComputersList)
{
  ASSERT_TRUE(list);
  EXPECT_EQ(list->getType(), "Inquiries");
  service::DomainObjectCreator& creator = supporterSide.facade->serverDO_Repo()->creator();
  for (const char* type : {"Inquiries", "ComputerInquiries"}) {
    SCOPED_TRACE(type);
    const SmartPtr<dm::DomainObject> made_ = creator.create(type);
    EXPECT_TRUE(dynamic_cast<InquiriesImpl*>(made_.get()));
    EXPECT_TRUE(dm::checkedCast<dm::ComputerInquiries>(made_));
  }
  // The list of a computer is stored under "Inquiries" like a company's,
  // found through the real look-ups.
  supporterSide.facade->setComputerInquiriesFinder(service::DO_Repository::ComputerInquiriesFinder());
  const SmartPtr<dm::DomainObject> computer = supporterSide.obtain<dm::DomainObject>(main, "Computer~pc7", true);
  ASSERT_TRUE(computer);
  keep(computer);
  SmartPtr<dm::ComputerInquiries> found;
  supporterSide.facade->findComputerInquiriesByComputerIdentity(
      dm::ComputerIdentity("Computer~pc7"), [&found](const SmartPtr<dm::ComputerInquiries>& l) { found = l; },
      [](hx::ErrorID error) { ADD_FAILURE() << hx::toString(error); });
  main.drain();
  ASSERT_TRUE(found);
  keep(found);
  EXPECT_EQ(found->getIdentity(), "Inquiries~pc7");
  EXPECT_EQ(shared.store().get("Inquiries~pc7").error, 0u);
}

TEST_F(InquiryLists, TheNumberDrawnAndTheCounterLeft)
{
  ASSERT_TRUE(list);
  struct Row {
    const char* name;
    const char* stored;  // nullptr: absent
    unsigned drawn;
    const char* left;
  };
  const Row rows[] = {
      {"no counter yet", nullptr, 1, "[2]"},
      {"a counter", "[7]", 7, "[8]"},
      {"a counter of 0", "[0]", 1, "[2]"},
      {"the highest number", "[4294967295]", 4294967295u, "[1]"},
      {"an unreadable counter", "[\"seven\"]", 1, "[2]"},
      {"no JSON at all", "{", 1, "[2]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.stored)
      list->setPersistantKey("InquiryIDCounter~Option", row.stored);
    else
      list->eraseKey("InquiryIDCounter~Option");
    main.drain();
    EXPECT_EQ(list->getInquiryID_AndRaiseIt(), row.drawn);
    main.drain();
    EXPECT_EQ(shared.store().get("Inquiries~acme").fields["InquiryIDCounter~Option"], row.left);
  }
  // One after the other: consecutive numbers, and the counter leaves the
  // listing alone.
  list->eraseKey("InquiryIDCounter~Option");
  EXPECT_EQ(list->getInquiryID_AndRaiseIt(), 1u);
  EXPECT_EQ(list->getInquiryID_AndRaiseIt(), 2u);
  EXPECT_EQ(list->getInquiryID_AndRaiseIt(), 3u);
  EXPECT_TRUE(list->inquiryTreatments().empty());
}

TEST_F(InquiryLists, ListingGivesTheEnteredInquiriesInKeyOrder)
{
  ASSERT_TRUE(list);
  for (const char* name : {"b", "a~x", "a"}) ASSERT_TRUE(entered(name, dm::ClientCreatedSupportCase, false));
  list->getInquiryID_AndRaiseIt();
  list->setPersistantKey("Other~Inquiry~z", "Inquiry~z");
  list->setPersistantKey("Inquiryish~y", "Inquiry~y");
  main.drain();
  const auto fields = shared.store().get("Inquiries~acme").fields;
  // A tilde inside the name is written "{TILDE}" in the key, the value is
  // the identity as it is.
  EXPECT_EQ(fields.at("Inquiry~a{TILDE}x"), "Inquiry~a~x");
  EXPECT_EQ(fields.at("Inquiry~b"), "Inquiry~b");
  const dm::IdentitiesBase<dm::Identity> expected{"Inquiry~a", "Inquiry~a~x", "Inquiry~b"};
  EXPECT_EQ(list->inquiryTreatments(), expected);
  // Another program's copy lists the same from the store.
  const SmartPtr<InquiriesImpl> theirs = keep(customer.obtain<InquiriesImpl>(main, "Inquiries~acme", false));
  ASSERT_TRUE(theirs);
  EXPECT_EQ(theirs->inquiryTreatments(), expected);
  EXPECT_TRUE(theirs->isConnectedToServer());
  // Entering again sends nothing; removing takes the entry with the tilde.
  const std::size_t before = shared.callsOf("home-s").size();
  list->addInquiryPersistant(supporterSide.findInquiry(main, "a~x"));
  main.drain();
  EXPECT_EQ(shared.callsOf("home-s").size(), before);
  list->eraseFromList(dm::InquiryIdentity("Inquiry~a~x"));
  list->eraseFromList(dm::InquiryIdentity("Inquiry~never"));
  main.drain();
  EXPECT_EQ(theirs->inquiryTreatments(), (dm::IdentitiesBase<dm::Identity>{"Inquiry~a", "Inquiry~b"}));
}

TEST_F(InquiryLists, ClosingASupportCasePostsTheMessageOnceAndClosesIt)
{
  ASSERT_TRUE(list);
  const SmartPtr<Inquiry> i = entered("case", dm::ClientCreatedSupportCase);
  ASSERT_TRUE(i);
  i->overtakeInquiryBySupporter(s);
  main.drain();
  list->closeInquiry(dm::InquiryIdentity("Inquiry~case"), SmartPtr<dm::User>(s.get()));
  // Nothing inside the call.
  EXPECT_TRUE(i->isOpen());
  main.drain();
  EXPECT_FALSE(i->isOpen());
  EXPECT_FALSE(i->isErased());
  EXPECT_FALSE(i->isAssigned());
  EXPECT_FALSE(i->isReserved());
  ASSERT_FALSE(s->displayName().empty());
  const std::vector<std::string> message{s->displayName() + "|" + std::string(s->userIdentity()) +
                                         "|Der Supportfall wurde geschlossen."};
  EXPECT_EQ(chatLines("case"), message);
  // Without a session the finish wrote the end time and destroyed nothing
  // it could name.
  EXPECT_EQ(supporterSide.factories.jobs, std::vector<std::string>{"destroySession "});
  // A second close of the closed case writes no second message.
  list->closeInquiry(dm::InquiryIdentity("Inquiry~case"), SmartPtr<dm::User>(s.get()));
  main.drain();
  EXPECT_EQ(chatLines("case"), message);
  EXPECT_FALSE(i->isOpen());
}

TEST_F(InquiryLists, ClosingEndsClosedWithoutAMessageWhereNoneBelongs)
{
  ASSERT_TRUE(list);
  struct Row {
    const char* name;
    dm::ReasonOfInquiryCreation reason;
    bool withHistory;
    std::function<void(Inquiry&)> before;
    dm::ExplicitInquiryState after;
  };
  const Row rows[] = {
      // The history chat cannot be found: closed without a message.
      {"no history chat", dm::ClientCreatedSupportCase, false, [](Inquiry&) {}, dm::InquiryClosed},
      // Already closed elsewhere: no message, close runs again unchanged.
      {"already closed", dm::ClientCreatedSupportCase, true, [](Inquiry& i) { i.close(); }, dm::InquiryClosed},
      // A plain session's frame, erased by its session's end before the
      // message step: no message, it stays erased.
      {"a plain session", dm::EmptySessionForRemoteAccess_Or_Presentation, true, [](Inquiry&) {}, dm::InquiryErased},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = std::string("c") + std::to_string(&row - rows);
    const SmartPtr<Inquiry> i = entered(name, row.reason, row.withHistory);
    ASSERT_TRUE(i);
    row.before(*i);
    main.drain();
    list->closeInquiry(dm::InquiryIdentity("Inquiry~" + name), SmartPtr<dm::User>(s.get()));
    main.drain();
    EXPECT_EQ(i->explicitState(), row.after);
    EXPECT_TRUE(chatLines(name).empty());
  }
}

TEST_F(InquiryLists, ClosingAnInquiryThatIsNotFoundDoesNothing)
{
  ASSERT_TRUE(list);
  const std::size_t before = shared.callsOf("home-s").size();
  list->closeInquiry(dm::InquiryIdentity("Inquiry~nowhere"), SmartPtr<dm::User>(s.get()));
  main.drain();
  EXPECT_TRUE(supporterSide.factories.jobs.empty());
  for (std::size_t n = before; n < shared.callsOf("home-s").size(); ++n)
    EXPECT_NE(shared.callsOf("home-s")[n].method, "kvs::combine") << shared.callsOf("home-s")[n].key;
}

TEST_F(InquiryLists, ErasingDestroysTheInquiryAndRemovesTheEntryAtOnce)
{
  ASSERT_TRUE(list);
  ASSERT_TRUE(entered("gone", dm::ClientCreatedSupportCase, false));
  list->eraseInquiry(dm::InquiryIdentity("Inquiry~gone"));
  // The entry goes inside the call, the destruction after the find.
  EXPECT_TRUE(list->inquiryTreatments().empty());
  EXPECT_TRUE(supporterSide.factories.jobs.empty());
  main.drain();
  EXPECT_EQ(supporterSide.factories.jobs, std::vector<std::string>{"destroyInquiry Inquiry~gone"});
  // An inquiry that does not exist: its entry is removed anyway.
  list->setPersistantKey("Inquiry~missing", "Inquiry~missing");
  main.drain();
  list->eraseInquiry(dm::InquiryIdentity("Inquiry~missing"));
  main.drain();
  EXPECT_TRUE(list->inquiryTreatments().empty());
  EXPECT_EQ(shared.store().get("Inquiries~acme").fields.count("Inquiry~missing"), 0u);
  EXPECT_EQ(supporterSide.factories.jobs.size(), 1u);
}

}  // namespace
}  // namespace application::testing
