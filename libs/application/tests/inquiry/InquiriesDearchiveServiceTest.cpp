// Restoring an archived support case over the stand-in store: the inquiry
// comes back with its identity and number, new chats and description and
// its archived values; an empty callback restores silently; a failing
// factory or an identity the archive does not hold never calls back; every
// service lets go of itself at its end; the list read model names each one
// after the inquiry it restores.
#include "domainmodel/inquiry/InquiriesDearchiveService.h"

#include "support/SupporterServicesWorld.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace application::dm;
using application::testing::CountedDearchiver;

class Dearchiving : public application::testing::SupporterServicesWorld {
protected:
  // A support case with a title of its own, archived and then taken off
  // the list and out of the store; its identity.
  std::string archivedCase(const std::string& title)
  {
    const SmartPtr<Inquiry> inquiry = supportCase();
    if (!inquiry) return std::string();
    inquiry->descriptionTitle(title);
    main.drain();
    mNumbers[inquiry->getIdentity()] = inquiry->id();
    mChats[inquiry->getIdentity()] = inquiry->chatIdentity();
    archive->syncInquiry(entryOf(inquiry));
    int destroyed = 0;
    owner.facade->destroyInquiry(inquiry, [&] { ++destroyed; }, [&](hx::ErrorID) { ++destroyed; });
    ownerList->eraseFromList(InquiryIdentity(inquiry->getIdentity()));
    main.drain();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(stored(inquiry->getIdentity()));
    return inquiry->getIdentity();
  }
  // Starts one restoration and lets go of the service at once.
  void restore(const std::string& identity, const InquiriesDearchiveService::Restored& restored)
  {
    SmartPtr<InquiriesDearchiveService> service = owner.facade->createLocal_w_Name<InquiriesDearchiveService>(
        "Dearchiver~for~" + identity, ownerList, archive);
    ASSERT_TRUE(service);
    service->startDearchiving(InquiryIdentity(identity), restored);
    service.reset();
    main.drain();
  }

  std::map<std::string, std::uint32_t> mNumbers;
  std::map<std::string, std::string> mChats;
};

TEST_F(Dearchiving, ARestorationCallsBackWithTheRecreatedInquiryAndFreesTheService)
{
  const std::string identity = archivedCase("Alter Fall");
  ASSERT_FALSE(identity.empty());
  ASSERT_FALSE(listed(identity));
  std::vector<SmartPtr<DomainObject>> got;
  restore(identity, [&](const SmartPtr<DomainObject>& inquiry) { got.push_back(inquiry); });

  ASSERT_EQ(got.size(), 1u);
  const SmartPtr<Inquiry> restored(dynamic_cast<Inquiry*>(got.front().get()));
  ASSERT_TRUE(restored);
  keep(restored);
  EXPECT_EQ(restored->getIdentity(), identity);
  EXPECT_EQ(restored->id(), mNumbers[identity]);
  EXPECT_FALSE(restored->chatIdentity().empty());
  EXPECT_NE(restored->chatIdentity(), mChats[identity]);
  EXPECT_EQ(restored->descriptionTitle(), "Alter Fall");
  EXPECT_EQ(restored->reasonOfCreation(), SupporterCreatedSupportCase);
  EXPECT_TRUE(stored(identity));
  EXPECT_TRUE(listed(identity));
  EXPECT_EQ(CountedDearchiver::alive, 0);
}

TEST_F(Dearchiving, AnEmptyCallbackRestoresAndCallsNothing)
{
  const std::string identity = archivedCase("Ohne Rückruf");
  ASSERT_FALSE(identity.empty());
  restore(identity, InquiriesDearchiveService::Restored());
  EXPECT_TRUE(stored(identity));
  EXPECT_TRUE(listed(identity));
  EXPECT_EQ(CountedDearchiver::alive, 0);
}

TEST_F(Dearchiving, AFailingFactoryOrAnUnknownIdentityNeverCallsBackAndFreesTheService)
{
  struct Row {
    const char* what;
    bool known;     // the archive holds the identity
    bool failing;   // the store refuses the inquiry's creation
  };
  const Row rows[] = {{"failing factory", true, true}, {"identity not archived", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string identity = row.known ? archivedCase(row.what) : std::string("Inquiry~nirgends");
    ASSERT_FALSE(identity.empty());
    for (const char* method : {"kvs::combine", "kvs::combine_and_rm_w_lockCode"})
      if (row.failing) owner.kvs->failNext(method, hx::sl_TimeOut, 50);
    int calls = 0;
    restore(identity, [&](const SmartPtr<DomainObject>&) { ++calls; });
    for (const char* method : {"kvs::combine", "kvs::combine_and_rm_w_lockCode"})
      owner.kvs->failNext(method, hx::sl_TimeOut, 0);
    main.drain();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(listed(identity));
    EXPECT_EQ(CountedDearchiver::alive, 0);
  }
}

TEST_F(Dearchiving, TheListReadModelNamesEachRestorationAfterItsInquiry)
{
  const std::string first = archivedCase("Erster");
  const std::string second = archivedCase("Zweiter");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  const SmartPtr<InquiriesRdModelProjection> model = projection();
  int delivered = 0;
  model->dearchiveInquiry(InquiryIdentity(first), [&](const SmartPtr<InquiryRdModelProjection>&) { ++delivered; });
  model->dearchiveInquiry(InquiryIdentity(second), [&](const SmartPtr<InquiryRdModelProjection>&) { ++delivered; });
  main.drain();
  EXPECT_EQ(CountedDearchiver::names, (std::vector<std::string>{"Dearchiver~for~" + first, "Dearchiver~for~" + second}));
  EXPECT_EQ(delivered, 2);
  EXPECT_TRUE(listed(first));
  EXPECT_TRUE(listed(second));
  EXPECT_EQ(CountedDearchiver::alive, 0);
}

}  // namespace
