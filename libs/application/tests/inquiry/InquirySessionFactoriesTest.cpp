// The inquiry's session link and the company list's erase over the real
// session and inquiry factories (their own tests use doubles of both):
// starting assigns the published session and reports afterwards; starting
// again after the owner's connection ended reopens the session under the
// archived number, lock code, chat and creation time; erasing takes the
// session apart; the list's erase takes the inquiry apart.
#include "domainmodel/inquiry/SessionArchive.h"
#include "support/CompoundWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using application::testing::Answer;
using namespace application::dm;

class InquirySessionFactories : public application::testing::CompoundWorld {
protected:
  InquirySessionFactories() { mine = supportersInquiry(); }

  // The inquiry's session started; its published object.
  SmartPtr<SessionImpl> start()
  {
    int done = 0;
    std::vector<hx::ErrorID> errors;
    mine->startSession(application::testing::configuration(logs), SmartPtr<Supporter>(supporter.get()),
                       [&done] { ++done; }, [&errors](hx::ErrorID error) { errors.push_back(error); });
    EXPECT_EQ(done, 0);
    main.drain();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
    Answer found;
    owner.facade->findDistributed(mine->assignedSession(), found.onObject(), found.onError());
    main.drain();
    return keep(found.as<SessionImpl>());
  }

  SmartPtr<Inquiry> mine;
};

TEST_F(InquirySessionFactories, StartingAssignsThePublishedSessionOfTheInquiry)
{
  ASSERT_TRUE(mine);
  const SmartPtr<SessionImpl> session = start();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->isOpen());
  EXPECT_EQ(session->inquiryIdentity(), mine->getIdentity());
  EXPECT_EQ(entry(mine->getIdentity())["AssignedRemoteAccess"], session->getAddr());
  EXPECT_EQ(entry(session->sessionNameIdentity())["Inquiry"], mine->getIdentity());
  const SmartPtr<SessionArchive> archive = mine->sessionArchive();
  ASSERT_TRUE(archive);
  EXPECT_EQ(archive->sessionNameIdentity(), std::string(session->sessionNameIdentity()));
  EXPECT_EQ(archive->sessionNameLockCode(), session->sessionNameLockCode());
}

TEST_F(InquirySessionFactories, StartingAgainReopensUnderTheArchivedNumberLockCodeChatAndTime)
{
  ASSERT_TRUE(mine);
  const SmartPtr<SessionImpl> first = start();
  ASSERT_TRUE(first);
  const std::string name = first->sessionNameIdentity();
  const std::string lockCode = first->sessionNameLockCode();
  const std::string chat = first->sessionChatIdentity();
  const DateTime created = first->creationTime();
  // The owner's program lost its session: the address is gone with its
  // connection, the archive stays.
  first->onShutdownBegin();
  owner.kvs->logOff();
  main.drain();
  ASSERT_TRUE(mine->sessionArchive());

  const SmartPtr<SessionImpl> again = start();
  ASSERT_TRUE(again);
  EXPECT_NE(again.get(), first.get());
  EXPECT_EQ(std::string(again->sessionNameIdentity()), name);
  EXPECT_EQ(again->sessionNameLockCode(), lockCode);
  EXPECT_EQ(again->sessionChatIdentity(), chat);
  EXPECT_EQ(again->creationTime(), created);
  EXPECT_EQ(entry(name)[""], lockCode);
}

TEST_F(InquirySessionFactories, ErasingTheSessionTakesItApartAndKeepsTheInquirysChats)
{
  ASSERT_TRUE(mine);
  const SmartPtr<SessionImpl> session = start();
  ASSERT_TRUE(session);
  const std::vector<std::string> parts = {session->getAddr(), session->taxameter()->getAddr(),
                                          session->sessionNameIdentity(),
                                          "ChatRecordOnServer~" + Identity(session->sessionChatIdentity()).name()};
  int done = 0;
  std::vector<hx::ErrorID> errors;
  mine->eraseSession(hx::NoError, mine->assignedSession(), [&done] { ++done; },
                     [&errors](hx::ErrorID error) { errors.push_back(error); });
  main.drain();
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(errors.empty()) << testing::PrintToString(errors);
  for (const std::string& key : parts) EXPECT_FALSE(stored(key)) << key;
  EXPECT_TRUE(stored("ChatRecordOnServer~" + Identity(mine->historyIdentity()).name()));
  EXPECT_TRUE(mine->assignedSession().empty());
}

TEST_F(InquirySessionFactories, TheCompanyListsEraseTakesTheInquiryApart)
{
  Answer created;
  owner.facade->createInquiryBySupporterWoSession(SmartPtr<Supporter>(supporter.get()), created.onObject(),
                                                 created.onError());
  main.drain();
  const SmartPtr<Inquiry> inquiry = keep(created.as<Inquiry>());
  ASSERT_TRUE(inquiry);
  const SmartPtr<Inquiries> ownersList = obtain<Inquiries>(owner, "Inquiries~acme", false);
  ASSERT_TRUE(ownersList);
  const std::string identity = inquiry->getIdentity();
  const std::string description = inquiry->descriptionIdentity();
  ASSERT_TRUE(stored(identity));
  ownersList->eraseInquiry(InquiryIdentity(identity));
  main.drain();
  EXPECT_FALSE(stored(identity));
  EXPECT_FALSE(stored(description));
  const auto entries = ownersList->inquiryTreatments();
  EXPECT_EQ(std::find(entries.begin(), entries.end(), Identity(identity)), entries.end());
}

}  // namespace
