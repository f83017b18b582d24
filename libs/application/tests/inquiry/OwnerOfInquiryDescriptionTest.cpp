// The owner value of an inquiry and the inquiry's description object.
#include "domainmodel/inquiry/InquiryDescription.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/user/LastingUserDescription.h"
#include "presentation/AsJsonString.h"
#include "presentation/JsonMessage.h"
#include "support/InquiryWorld.h"

#include <gtest/gtest.h>

namespace application::testing {
namespace {

using dm::OwnerOfInquiryDescription;

SmartPtr<OwnerOfInquiryDescription> readOwner(const std::string& text)
{
  SmartPtr<OwnerOfInquiryDescription> owner;
  sl::JsonMessage message;
  message.reset(text);
  sl::detail::readWith(sl::RpcProperty<SmartPtr<OwnerOfInquiryDescription>>::getStaticTypeInfo(), &owner, message);
  return owner;
}

TEST(InquiryOwner, ARegisteredSupporterIsWrittenWithZeroTimeAndTheReservedFields)
{
  const auto owner = OwnerOfInquiryDescription::createByRegisteredSupporter(
      "Anna Berg", "anna@acme", dm::CompanyAccountIdentity("acme"));
  const std::string uuid = owner->uuid();
  ASSERT_EQ(uuid.size(), 15u);
  const std::string expected =
      "[[\"1.0\",[\"1.2\",\"\",\"\",\"CompanyAccount~acme\",\"Supporter\",\"\",\"Anna Berg\",\"Levelable_by_Myself\",0,"
      "\"Follow_Supporter\",\"" +
      uuid + "\",\"anna@acme\"," + std::to_string(static_cast<unsigned>(tirem::osDontCare)) +
      "],\"" + dm::DateTime().toISO8601_w_MS() + "\",0,false]]";
  EXPECT_EQ(sl::asJsonString(owner), expected);
  EXPECT_TRUE(owner->initialJoinDateTime().empty());
  EXPECT_TRUE(owner->isSupporter());
  EXPECT_EQ(owner->accountName(), "anna@acme");
  EXPECT_EQ(owner->displayName(), "Anna Berg");
  EXPECT_EQ(std::string(owner->companyAccountIdentity()), "CompanyAccount~acme");

  // Read back, also from another version, it is the same owner.
  const auto back = readOwner(expected);
  ASSERT_TRUE(back && back->lastingUserDescription());
  EXPECT_EQ(std::string(back->uuid()), uuid);
  EXPECT_EQ(sl::asJsonString(back), expected);
  std::string other = expected;
  other.replace(other.find("\"1.0\""), 5, "\"3.1\"");
  const auto fromOther = readOwner(other);
  ASSERT_TRUE(fromOther);
  EXPECT_EQ(fromOther->accountName(), "anna@acme");
}

TEST(InquiryOwner, SameUserByAccountNameIsExact)
{
  const auto owner =
      OwnerOfInquiryDescription::createByRegisteredSupporter("Anna", "anna@acme", dm::CompanyAccountIdentity("acme"));
  EXPECT_FALSE(owner->isSameUser(SmartPtr<OwnerOfInquiryDescription>()));
  EXPECT_TRUE(owner->isSameUser(std::string("anna@acme")));
  EXPECT_FALSE(owner->isSameUser(std::string("Anna@Acme")));
  EXPECT_FALSE(owner->isSameUser(std::string("anna@acm")));
}

TEST(InquiryOwner, TwoRegisteredOwnersOfOneNameHaveTwoUuidsAndFollowTheDescriptionsRule)
{
  const dm::CompanyAccountIdentity acme("acme");
  const auto a = OwnerOfInquiryDescription::createByRegisteredSupporter("Anna", "anna@acme", acme);
  const auto b = OwnerOfInquiryDescription::createByRegisteredSupporter("Anna", "anna@acme", acme);
  EXPECT_NE(std::string(a->uuid()), std::string(b->uuid()));
  EXPECT_EQ(a->isSameUser(b), a->lastingUserDescription()->isSameUser(b->lastingUserDescription()));
  EXPECT_TRUE(a->isSameUser(b));
  const auto other = OwnerOfInquiryDescription::createByRegisteredSupporter("Anna", "anna@other", acme);
  EXPECT_FALSE(a->isSameUser(other));
}

TEST(InquiryOwner, AnOwnerReadWithoutItsDescriptionAnswersEmptyAndFalse)
{
  // A peer wrote the null reference in place of the lasting description,
  // as a writer does for an owner that has none.
  const std::string text = sl::asJsonString(SmartPtr<OwnerOfInquiryDescription>(new OwnerOfInquiryDescription()));
  EXPECT_EQ(text, "[[\"1.0\",\"" + dm::DateTime().toISO8601_w_MS() + "\",0,false]]");
  const auto owner = readOwner(text);
  ASSERT_TRUE(owner) << text;
  EXPECT_FALSE(owner->lastingUserDescription());
  EXPECT_EQ(owner->accountName(), "");
  EXPECT_EQ(owner->displayName(), "");
  EXPECT_EQ(owner->logonName(), "");
  EXPECT_EQ(std::string(owner->uuid()), "");
  EXPECT_TRUE(owner->userIdentity().empty());
  EXPECT_TRUE(owner->computerIdentity().empty());
  EXPECT_FALSE(owner->isSupporter());
  EXPECT_FALSE(owner->isSameUser(std::string("")));
  EXPECT_FALSE(owner->isSameUser(dm::UserIdentity("")));
  EXPECT_FALSE(owner->isSameUser(owner));
  owner->userIdentity(dm::UserIdentity("E/x"));
  const auto full =
      OwnerOfInquiryDescription::createByRegisteredSupporter("Anna", "anna@acme", dm::CompanyAccountIdentity("acme"));
  EXPECT_FALSE(full->isSameUser(owner));
  // It is written back with the null reference and reads so again.
  const auto again = readOwner(sl::asJsonString(owner));
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->lastingUserDescription());
}

// The direct read of the compact form against the message's over a table of
// texts: an owner it gives is the one read through the message; the forms
// written with a lasting description are taken, those without are left to
// the message.
TEST(InquiryOwner, TheDirectReadGivesWhatTheMessageReadsOrNothing)
{
  const std::string lasting = R"(["1.2","home-s/Supporter~s","Computer~pc2","CompanyAccount~acme","Supporter",)"
                              R"("pc2/sam#0","Sam","Levelable_by_Myself",0,"Follow_Supporter","abcdefghijklmno",)"
                              R"("sam@acme",1])";
  const std::string registered = sl::asJsonString(
      OwnerOfInquiryDescription::createByRegisteredSupporter("Anna", "anna@acme", dm::CompanyAccountIdentity("acme")));
  struct Case {
    std::string text;
    bool direct;
  } cases[] = {
      {registered, true},
      {R"([["1.0",)" + lasting + R"(,"1970-01-01T00:00:00:000Z",0,false]])", true},
      {R"([["1.0",)" + lasting + R"(,"2014-03-07T09:05:07:042Z",4294967301,true]])", true},
      {R"([["9",)" + lasting + R"(,"x",-1,false]])", true},
      {R"([["1.0",["1.0","E/x","C","","T","p","A","L",0,"F","u"],"t",7,true]])", true},
      // Left to the message.
      {sl::asJsonString(SmartPtr<OwnerOfInquiryDescription>(new OwnerOfInquiryDescription())), false},
      {R"([["1.0",)" + lasting + R"(,"t",0,0]])", false},
      {R"([["1.0",)" + lasting + R"(,"t",0.0,false]])", false},
      {R"([["1.0",)" + lasting + R"(,"t",0,false,"extra"]])", false},
      {R"([["1.0",)" + lasting + R"(,"t",0]])", false},
      {R"([["1.0",)" + lasting + R"(,"t",0,null]])", false},
      {R"([["1.0",)" + lasting + R"(,"t",0,false] ])", false},
      {"[]", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto direct = OwnerOfInquiryDescription::readWrittenForm(c.text);
    EXPECT_EQ(bool(direct), c.direct) << c.text;
    if (!direct) continue;
    SmartPtr<OwnerOfInquiryDescription> expected;
    ASSERT_NO_THROW(expected = readOwner(c.text)) << c.text;
    ASSERT_TRUE(expected) << c.text;
    ASSERT_TRUE(direct->lastingUserDescription()) << c.text;
    EXPECT_EQ(sl::asJsonString(direct), sl::asJsonString(expected)) << c.text;
  }
}

class InquiryOwnerOfUsers : public InquiryWorld {};

TEST_F(InquiryOwnerOfUsers, ASupportersOwnerIsTheSameUserAsTheSupporter)
{
  const auto s = user<SupporterKind>(supporterSide);
  const auto t = user<SupporterKind>(supporterSide, "pc2");
  const auto owner = OwnerOfInquiryDescription::createBySupporter(s);
  EXPECT_TRUE(owner->isSameUser(SmartPtr<dm::User>(s.get())));
  EXPECT_TRUE(owner->isSameUser(s->userIdentity()));
  EXPECT_EQ(owner->accountName(), "support@acme");
  EXPECT_TRUE(owner->initialJoinDateTime().empty());
  EXPECT_EQ(sl::asJsonString(owner).find(",0,false]]") != std::string::npos, true);
  // The supporters of the tests share company and account name: the same
  // person to the rule, whatever their address.
  EXPECT_TRUE(owner->isSameUser(SmartPtr<dm::User>(t.get())));
  EXPECT_FALSE(owner->isSameUser(t->userIdentity()));
}

// ---- the description object ----------------------------------------------------

class InquiryDescriptionText : public InquiryWorld {
protected:
  SmartPtr<dm::InquiryDescription> description(const std::string& name = "d1")
  {
    auto made_ = customer.obtain<dm::InquiryDescription>(main, "InquiryDescription~" + name, true);
    made.push_back(SmartPtr<dm::DomainObject>(made_.get()));
    return made_;
  }
  std::size_t writes(const std::string& name = "d1")
  {
    std::size_t n = 0;
    for (const StoreCall& call : shared.callsOf("home-c"))
      if (call.key == "InquiryDescription~" + name && call.fields.count("Description")) ++n;
    return n;
  }
  std::string storedText(const std::string& name = "d1")
  {
    const auto fields = shared.store().get("InquiryDescription~" + name).fields;
    const auto found = fields.find("Description");
    return found == fields.end() ? "<absent>" : found->second;
  }
};

TEST_F(InquiryDescriptionText, TheGetterShowsTheStoredTextUntilThePush)
{
  const auto d = description();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->description(), "");
  d->description("a");
  EXPECT_EQ(d->description(), "");
  d->updateContentToServerIfChanged();
  EXPECT_EQ(d->description(), "a");
  main.drain();
  EXPECT_EQ(storedText(), "a");
  EXPECT_EQ(writes(), 1u);
}

TEST_F(InquiryDescriptionText, SetterAndPushCases)
{
  struct Row {
    const char* name;
    std::vector<std::string> texts;  // given in order
    int pushes;
    std::string stored;  // after the pushes; "<absent>" when never written
    std::size_t writes;
  };
  const Row rows[] = {
      {"stored text given", {"s"}, 1, "s", 1},
      {"a then the stored text", {"a", "s"}, 1, "s", 1},
      {"a twice, two pushes", {"a", "a"}, 2, "a", 2},
      {"a, b, a", {"a", "b", "a"}, 1, "a", 2},
      {"nothing given", {}, 1, "s", 1},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string name = "d" + std::to_string(++n);
    const auto d = description(name);
    ASSERT_TRUE(d);
    d->description("s");
    d->updateContentToServerIfChanged();
    main.drain();
    ASSERT_EQ(writes(name), 1u);
    for (const std::string& text : row.texts) d->description(text);
    for (int i = 0; i < row.pushes; ++i) d->updateContentToServerIfChanged();
    main.drain();
    EXPECT_EQ(storedText(name), row.stored);
    EXPECT_EQ(writes(name), row.writes);
    EXPECT_FALSE(d->hasPendingChange());
  }
}

TEST_F(InquiryDescriptionText, CreationDoneTakesTheStoredTextAndWritesNothing)
{
  shared.deliver(shared.store().seed("InquiryDescription~seen",
                                     {{"$type", "InquiryDescription"}, {"$version", "1.0"}, {"Description", "x"}}, ""));
  const auto d = customer.obtain<dm::InquiryDescription>(main, "InquiryDescription~seen", false);
  ASSERT_TRUE(d);
  made.push_back(SmartPtr<dm::DomainObject>(d.get()));
  EXPECT_EQ(d->description(), "x");
  EXPECT_FALSE(d->hasPendingChange());
  d->updateContentToServerIfChanged();
  main.drain();
  EXPECT_EQ(writes("seen"), 0u);
}

}  // namespace
}  // namespace application::testing
