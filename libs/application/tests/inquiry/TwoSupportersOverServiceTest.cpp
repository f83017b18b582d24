// Two supporters of one company over the local service program, each
// program a client stack with its own connection: one closes a case,
// archives it and takes it off the list while the other is not logged on;
// the other logs on later and restores it through his read model of the
// lists, and both lists agree.
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/session/Chat.h"
#include "support/SupporterPrograms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application::dm;
using application::testing::Answer;
using application::testing::CountedDearchiver;
using application::testing::CountedUpdater;
using sl::testing::waitFor;

class TwoSupportersOverService : public application::testing::SupporterPrograms {
protected:
  static std::string postingsOf(const ChatRecord& record)
  {
    std::string texts;
    for (const auto& [key, posting] : record) texts += posting->text + ";";
    return texts;
  }
  std::vector<Identity> entriesOf(const SmartPtr<Inquiries>& of)
  {
    return on([&] {
      const auto names = of->inquiryTreatments();
      return std::vector<Identity>(names.begin(), names.end());
    });
  }
};

TEST_F(TwoSupportersOverService, ACaseArchivedByOneIsRestoredThroughTheOthersReadModel)
{
  const SmartPtr<Supporter> anna = logOn(first, "pc-s");
  ASSERT_TRUE(anna);
  const SmartPtr<Inquiry> inquiry = supportCase(first);
  ASSERT_TRUE(inquiry);
  const std::string identity = on([&] { return inquiry->getIdentity(); });
  const std::uint32_t number = on([&] { return inquiry->id(); });
  const std::string oldChat = on([&] { return std::string(inquiry->chatIdentity()); });

  // A chat posting and a description text of the case.
  Answer chatFound;
  onOwner([&] { first.facade->findChat(Identity(oldChat), chatFound.onObject(), chatFound.onError()); });
  ASSERT_TRUE(answered(chatFound));
  const SmartPtr<Chat> chat = hold(on([&] { return chatFound.as<Chat>(); }));
  ASSERT_TRUE(chat) << on([&] { return chatFound.error; });
  onOwner([&] { chat->postChat("Anna", anna->userIdentity(), "Drucker neu gestartet"); });
  const SmartPtr<InquiryDescription> description =
      obtain<InquiryDescription>(first, on([&] { return std::string(inquiry->descriptionIdentity()); }), false);
  ASSERT_TRUE(description);
  onOwner([&] {
    description->description("Der Drucker druckt nicht.");
    description->updateContentToServerIfChanged();
  });

  // Closed and archived by the first supporter; nobody else is online.
  onOwner([&] { inquiry->close(); });
  auto passes = std::make_shared<std::vector<hx::ErrorID>>();
  onOwner([&] {
    first.facade->createLocalSingleton<InquiriesAndArchiveUpdaterService>(
        list, archive, account, anna,
        InquiriesAndArchiveUpdaterService::Result([passes](hx::ErrorID error) { passes->push_back(error); }));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return !passes->empty(); }); }));
  ASSERT_EQ(on([&] { return *passes; }), (std::vector<hx::ErrorID>{hx::NoError}));
  ASSERT_FALSE(listed(list, identity));
  ASSERT_TRUE(on([&] { return bool(archive->archivedInquiry(InquiryIdentity(identity))); }));
  EXPECT_TRUE(waitFor([&] { return on([] { return CountedUpdater::alive; }) == 0; }));

  // The second supporter logs on and sees the case only in the archive,
  // as the store holds it.
  const SmartPtr<Supporter> bert = logOn(second, "pc-t");
  ASSERT_TRUE(bert);
  const SmartPtr<Inquiries> otherList = obtain<Inquiries>(second, "Inquiries~acme", false);
  const SmartPtr<InquiriesArchive> otherArchive = obtain<InquiriesArchive>(second, "InquiriesArchive~acme", false);
  ASSERT_TRUE(otherList && otherArchive);
  const InquiryIdentity key(identity);
  ASSERT_TRUE(waitFor([&] { return on([&] { return bool(otherArchive->archivedInquiry(key)); }); }));
  EXPECT_FALSE(listed(otherList, identity));
  const SmartPtr<InquiriesRdModelProjection> lists = hold(on([&] {
    return second.facade->createLocalSingleton<InquiriesRdModelProjection>(otherList, otherArchive);
  }));
  onOwner([&] { otherArchive->notifyChange(); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return bool(lists->inquiryModelByIdentity(key)); }); }));
  EXPECT_FALSE(on([&] { return lists->inquiryModelByIdentity(key)->isActiveInquiry(); }));

  auto got = std::make_shared<std::vector<SmartPtr<InquiryRdModelProjection>>>();
  onOwner([&] {
    lists->findOrCreateActiveInquiry(key,
                                     [got](const SmartPtr<InquiryRdModelProjection>& model) { got->push_back(model); });
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return !got->empty(); }); }));
  const SmartPtr<InquiryRdModelProjection> restored = on([&] { return got->front(); });
  EXPECT_EQ(on([&] { return got->size(); }), 1u);
  ASSERT_TRUE(restored);
  EXPECT_TRUE(on([&] { return restored->isActiveInquiry(); }));
  EXPECT_EQ(on([&] { return std::string(restored->identity()); }), identity);
  EXPECT_EQ(on([&] { return restored->inquiryId(); }), number);
  ASSERT_TRUE(on([&] { return bool(restored->inquiry()); }));
  EXPECT_NE(on([&] { return std::string(restored->inquiry()->chatIdentity()); }), oldChat);
  EXPECT_EQ(on([&] { return postingsOf(restored->assignedChatRecords()); }), "Drucker neu gestartet;");
  EXPECT_EQ(on([&] { return restored->descriptionContent(); }), "Der Drucker druckt nicht.");

  // Both lists agree through the store, and the second read model holds
  // the live model now.
  EXPECT_TRUE(waitFor([&] { return listed(list, identity) && listed(otherList, identity); }));
  EXPECT_TRUE(waitFor([&] { return entriesOf(list) == entriesOf(otherList); }));
  EXPECT_TRUE(on([&] { return lists->has(key); }));
  EXPECT_TRUE(on([&] { return lists->inquiryModelByIdentity(key)->isActiveInquiry(); }));
  EXPECT_TRUE(waitFor([&] { return on([] { return CountedDearchiver::alive; }) == 0; }));
  onOwner([&] { got->clear(); });
}

}  // namespace
