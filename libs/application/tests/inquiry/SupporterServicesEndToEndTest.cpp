// Two supporters of one company over the stand-in store: one closes a case,
// archives it and takes it off the list while the other is not logged on;
// the other restores it through his read model of the lists and both lists
// agree. And the teardown of a supporter's model with every service alive
// or in the middle of its work frees them all.
#include "domainmodel/company/CompanyAccount.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "support/SupporterServicesWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::CompoundProcess;
using application::testing::CountedCreator;
using application::testing::CountedDearchiver;
using application::testing::CountedProjection;
using application::testing::CountedRefresh;
using application::testing::CountedUpdater;
using application::testing::SupporterKind;

class TwoSupporters : public application::testing::SupporterServicesWorld {
protected:
  // A second supporter's process, with its own copies of the company's
  // list, archive and account.
  struct Second {
    explicit Second(TwoSupporters& world) : process(world.shared, "home-t")
    {
      application::testing::registerSupporterServices(*process.facade);
      process.rpc->serverTime = world.owner.rpc->serverTime;
      supporter = process.createUser<SupporterKind>("pc-t");
      world.main.drain();
    }
    ~Second()
    {
      for (auto it = made.rbegin(); it != made.rend(); ++it) (*it)->onShutdownBegin();
      made.clear();
      if (supporter) supporter->onShutdownBegin();
      supporter.reset();
    }
    template <class T>
    SmartPtr<T> find(TwoSupporters& world, const std::string& identity)
    {
      application::testing::Answer answer;
      process.facade->findOnServer(Identity(identity), answer.onObject(), answer.onError());
      world.main.drain();
      EXPECT_FALSE(answer.failed) << identity << ": " << answer.error;
      const SmartPtr<T> got = answer.as<T>();
      if (got) made.push_back(SmartPtr<DomainObject>(got.get()));
      return got;
    }
    CompoundProcess process;
    SmartPtr<SupporterKind> supporter;
    std::vector<SmartPtr<DomainObject>> made;
  };

  std::string postingsOf(const ChatRecord& record)
  {
    std::string texts;
    for (const auto& [key, posting] : record) texts += posting->text + ";";
    return texts;
  }
};

TEST_F(TwoSupporters, ACaseArchivedByOneIsRestoredThroughTheOthersReadModel)
{
  const SmartPtr<Inquiry> inquiry = supportCase();
  ASSERT_TRUE(inquiry);
  const std::string identity = inquiry->getIdentity();
  const std::uint32_t number = inquiry->id();
  const std::string oldChat = inquiry->chatIdentity();
  // A chat posting and a description text of the case.
  SmartPtr<Chat> chat;
  owner.facade->findChat(Identity(inquiry->chatIdentity()),
                         [&](const SmartPtr<DomainObject>& found) { chat = SmartPtr<Chat>(dynamic_cast<Chat*>(found.get())); },
                         [](hx::ErrorID error) { ADD_FAILURE() << error; });
  main.drain();
  ASSERT_TRUE(chat);
  keep(chat);
  chat->postChat("Anna", supporter->userIdentity(), "Drucker neu gestartet");
  const SmartPtr<InquiryDescription> description = obtain<InquiryDescription>(owner, inquiry->descriptionIdentity(), false);
  ASSERT_TRUE(description);
  description->description("Der Drucker druckt nicht.");
  description->updateContentToServerIfChanged();
  main.drain();

  // Closed and archived by the first supporter; nobody else is online.
  inquiry->close();
  main.drain();
  owner.rpc->serverTime = hx::time::DateTime(cStart + 60, 0);
  int passes = 0;
  const SmartPtr<CompanyAccount> ownerAccount = obtain<CompanyAccount>(owner, "CompanyAccount~acme", false);
  owner.facade->createLocalSingleton<InquiriesAndArchiveUpdaterService>(
      ownerList, archive, ownerAccount, me(), InquiriesAndArchiveUpdaterService::Result([&](hx::ErrorID error) {
        EXPECT_EQ(error, hx::NoError);
        ++passes;
      }));
  main.drain();
  ASSERT_EQ(passes, 1);
  ASSERT_FALSE(listed(identity));
  ASSERT_TRUE(archive->archivedInquiry(InquiryIdentity(identity)));

  // The second supporter logs on and restores it from his read model.
  Second other(*this);
  const SmartPtr<Inquiries> otherList = other.find<Inquiries>(*this, "Inquiries~acme");
  const SmartPtr<InquiriesArchive> otherArchive = other.find<InquiriesArchive>(*this, "InquiriesArchive~acme");
  ASSERT_TRUE(otherList && otherArchive);
  const SmartPtr<InquiriesRdModelProjection> lists =
      other.process.facade->createLocalSingleton<InquiriesRdModelProjection>(otherList, otherArchive);
  other.made.push_back(SmartPtr<DomainObject>(lists.get()));
  otherArchive->notifyChange();
  main.drain();
  const SmartPtr<InquiryRdModelProjection> before = lists->inquiryModelByIdentity(InquiryIdentity(identity));
  ASSERT_TRUE(before);
  EXPECT_FALSE(before->isActiveInquiry());

  std::vector<SmartPtr<InquiryRdModelProjection>> got;
  lists->findOrCreateActiveInquiry(InquiryIdentity(identity),
                                   [&](const SmartPtr<InquiryRdModelProjection>& model) { got.push_back(model); });
  main.drain();
  ASSERT_EQ(got.size(), 1u);
  const SmartPtr<InquiryRdModelProjection> restored = got.front();
  ASSERT_TRUE(restored && restored->isActiveInquiry());
  EXPECT_EQ(std::string(restored->identity()), identity);
  EXPECT_EQ(restored->inquiryId(), number);
  ASSERT_TRUE(restored->inquiry());
  EXPECT_NE(restored->inquiry()->chatIdentity(), oldChat);
  EXPECT_EQ(postingsOf(restored->assignedChatRecords()), "Drucker neu gestartet;");
  EXPECT_EQ(restored->descriptionContent(), "Der Drucker druckt nicht.");
  // Both lists agree, and the second read model holds the live model now.
  EXPECT_TRUE(listed(identity));
  const auto mine = ownerList->inquiryTreatments();
  const auto theirs = otherList->inquiryTreatments();
  EXPECT_EQ(std::vector<Identity>(mine.begin(), mine.end()), std::vector<Identity>(theirs.begin(), theirs.end()));
  EXPECT_TRUE(lists->has(InquiryIdentity(identity)));
  EXPECT_TRUE(lists->inquiryModelByIdentity(InquiryIdentity(identity))->isActiveInquiry());
  EXPECT_EQ(CountedDearchiver::alive, 0);
}

TEST_F(TwoSupporters, TearingTheModelDownFreesEveryServiceAliveOrMidOperation)
{
  // The case the restoration in flight works on.
  const SmartPtr<Inquiry> inquiry = supportCase();
  ASSERT_TRUE(inquiry);
  archive->syncInquiry(entryOf(inquiry));
  main.drain();
  {
    Second other(*this);
    application::service::DO_Repository& facade = *other.process.facade;
    const SmartPtr<Inquiries> otherList = other.find<Inquiries>(*this, "Inquiries~acme");
    const SmartPtr<InquiriesArchive> otherArchive = other.find<InquiriesArchive>(*this, "InquiriesArchive~acme");
    const SmartPtr<CompanyAccount> otherAccount = other.find<CompanyAccount>(*this, "CompanyAccount~acme");
    const SmartPtr<Inquiry> otherInquiry = other.find<Inquiry>(*this, inquiry->getIdentity());
    ASSERT_TRUE(otherList && otherArchive && otherAccount && otherInquiry);
    const SmartPtr<Supporter> him(other.supporter.get());
    SmartPtr<InquiriesRdModelProjection> lists =
        facade.createLocalSingleton<InquiriesRdModelProjection>(otherList, otherArchive);
    otherList->notifyChange();
    main.drain();
    // Alive: the refresh service holds itself.
    facade.createLocalSingleton<InquiriesRefreshService>(lists, him, InquiriesRefreshService::Result());
    // Mid-operation: a restoration, a creation waiting for the factory and
    // a session start, and a pass still gathering.
    lists->dearchiveInquiry(InquiryIdentity(inquiry->getIdentity()), {});
    SmartPtr<CreateAndAddInquiryBySupporterService> creator =
        facade.createLocalSingleton<CreateAndAddInquiryBySupporterService>(him, SmartPtr<Inquiry>());
    creator->set(lists);
    creator->createAndAddInquiry({}, {});
    creator.reset();
    facade.createLocalSingleton<CreateAndAddInquiryBySupporterService>(him, otherInquiry)
        ->createSessionForInquiry(SmartPtr<RemoteAccessConfigurationValue>(), {}, {});
    facade.createLocalSingleton<InquiriesAndArchiveUpdaterService>(otherList, otherArchive, otherAccount, him,
                                                                   InquiriesAndArchiveUpdaterService::Result());
    EXPECT_EQ(CountedProjection::alive, 1);
    EXPECT_EQ(CountedRefresh::alive, 1);
    EXPECT_EQ(CountedDearchiver::alive, 1);
    EXPECT_EQ(CountedCreator::alive, 2);
    EXPECT_EQ(CountedUpdater::alive, 1);
    lists->onShutdownBegin();
    lists.reset();
    for (auto it = other.made.rbegin(); it != other.made.rend(); ++it) (*it)->onShutdownBegin();
    other.made.clear();
    other.supporter->onShutdownBegin();
    other.supporter.reset();
    other.process.facade.reset();
    main.drain();
  }
  main.drain();
  EXPECT_EQ(CountedProjection::alive, 0);
  EXPECT_EQ(CountedRefresh::alive, 0);
  EXPECT_EQ(CountedDearchiver::alive, 0);
  EXPECT_EQ(CountedCreator::alive, 0);
  EXPECT_EQ(CountedUpdater::alive, 0);
}

}  // namespace
