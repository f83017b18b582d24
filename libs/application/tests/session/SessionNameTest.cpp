// The session name: its identity, the inquiry it points to under the
// expiring key "Inquiry", and that key vanishing for another client of the
// local service program once the writer's connection is cut.
#include "domainmodel/session/SessionName.h"
#include "middleware/common/LocalConnectionFactory.h"
#include "support/InquiryDoubles.h"
#include "support/StoreClient.h"
#include "support/TwoClientStacks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace application::dm;
using application::testing::ClientStack;
using application::testing::FakeInquiry;
using sl::testing::waitFor;

SmartPtr<Inquiry> inquiryNamed(const std::string& identity)
{
  SmartPtr<FakeInquiry> inquiry(new FakeInquiry());
  inquiry->setIdentity(identity);
  return SmartPtr<Inquiry>(inquiry.get());
}

TEST(SessionName, TheIdentityIsTheTypeATildeAndTheSessionIdAlone)
{
  const SessionNameIdentity identity("12345678");
  EXPECT_EQ(std::string(identity), "SessionName~12345678");
  EXPECT_EQ(identity.name(), "12345678");
  SmartPtr<SessionName> name(new SessionName());
  name->setIdentity(identity);
  EXPECT_EQ(std::string(name->sessionNameIdentity()), "SessionName~12345678");
  EXPECT_EQ(name->getType(), "SessionName");
  EXPECT_EQ(name->getVersion(), "1.0");
  EXPECT_EQ(name->getBehaviour(), ServerStoredObject);
}

TEST(SessionName, SetStoresTheInquirysIdentityTextUnderAnExpiringKey)
{
  SmartPtr<SessionName> name(new SessionName());
  name->setIdentity("SessionName~12345678");
  EXPECT_FALSE(name->hasInquiryName());
  EXPECT_TRUE(name->inquiryIdentity().empty());
  EXPECT_TRUE(name->get().empty()) << "a fresh name holds no key";

  name->set(SmartPtr<Inquiry>());
  EXPECT_TRUE(name->get().empty()) << "no inquiry, nothing written";

  name->set(inquiryNamed("Inquiry~acme~0042"));
  EXPECT_TRUE(name->hasInquiryName());
  EXPECT_EQ(name->get(Key_Inquiry), "Inquiry~acme~0042");
  EXPECT_EQ(std::string(name->inquiryIdentity()), "Inquiry~acme~0042");
  ASSERT_EQ(name->lifecycles().count(Key_Inquiry), 1u);
  EXPECT_EQ(name->lifecycles().at(Key_Inquiry), ServerDO::EXPIRING_KEY);
  EXPECT_EQ(name->get(), (std::deque<std::string>{"Inquiry"}));
}

// The writer's and the reader's client of the local service program.
class SessionNameEndToEnd : public application::testing::TwoClientStacks {
protected:
  void make(ClientStack& stack) override
  {
    stack.make(network, new service::middleware::LocalConnectionFactory(rpcUrl(), network),
               [](application::service::DomainObjectCreator& creator) { creator.registerType<SessionName>(); });
  }
  bool shows(const SmartPtr<SessionName>& name, const std::string& inquiry)
  {
    return waitFor([&] { return on([&] { return std::string(name->inquiryIdentity()); }) == inquiry; });
  }
  ClientStack& writer = first;
  ClientStack& reader = second;
};

TEST_F(SessionNameEndToEnd, TheInquiryKeyVanishesForTheReaderWhenTheWritersConnectionIsCut)
{
  SmartPtr<SessionName> written = obtain<SessionName>(writer, "SessionName~12345678", true, "ab12cd34");
  ASSERT_TRUE(written);
  SmartPtr<Inquiry> inquiry = on([] { return inquiryNamed("Inquiry~acme~7"); });
  onOwner([&] { written->set(inquiry); });
  SmartPtr<SessionName> read = obtain<SessionName>(reader, "SessionName~12345678", false);
  ASSERT_TRUE(read);
  ASSERT_TRUE(shows(read, "Inquiry~acme~7"));
  EXPECT_TRUE(on([&] { return read->hasInquiryName(); }));

  const std::string home = on([&] { return writer.rpc->home(); });
  ASSERT_TRUE(command(R"({"cmd":"rpc.cut","name":")" + home + R"("})"));
  EXPECT_TRUE(shows(read, ""));
  EXPECT_FALSE(on([&] { return read->hasInquiryName(); }));
  onOwner([&] {
    written.reset();
    read.reset();
    inquiry.reset();
  });
}

}  // namespace
