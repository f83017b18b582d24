// An inquiry between a customer's and a supporter's program through the
// local service program: each stack with its repository facade and its
// user, the supporter's assignment and the customer's attendance written
// as expiring keys, which vanish for the other program when the writer's
// connection is cut; and the session password, which no log line of the
// run shows.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryDescription.h"
#include "service/DO_Repository.h"
#include "support/ConfigurationWorld.h"
#include "log/FullLogSecure.h"
#include "support/LogCapture.h"
#include "support/ServicePrograms.h"
#include "support/StoreClient.h"
#include "support/UserKinds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using application::service::DO_Repository;
using application::testing::Answer;
using namespace application::dm;
using sl::testing::waitFor;

using Program = application::testing::ServiceProgram;

class InquiryEndToEnd : public application::testing::ServicePrograms {
protected:
  void SetUp() override
  {
    EndpointFixture::SetUp();
    application::testing::ConfigurationWorld::useApplicationNames();
    onOwner([this] {
      for (Program* program : {&customer, &supporter}) make(*program);
      network->setConnected(true);
    });
    for (Program* program : {&customer, &supporter})
      ASSERT_TRUE(waitFor([&] { return on([&] { return program->stack.rpc->isConnected(); }); }));
    onOwner([this] {
      customer.user = SmartPtr<User>(
          customer.facade->createDistributed<application::testing::LoggedOnUserKind>(ComputerIdentity("pc1")).get());
      supporter.user = SmartPtr<User>(
          supporter.facade->createDistributed<application::testing::SupporterKind>(ComputerIdentity("pc2")).get());
    });
    ASSERT_TRUE(on([&] { return bool(customer.user) && bool(supporter.user); }));
  }
  void TearDown() override
  {
    onOwner([this] {
      for (Program* program : {&customer, &supporter}) program->reset();
    });
    EndpointFixture::TearDown();
  }
  void make(Program& program)
  {
    program.make(network, rpcUrl());
    // No computer record here: a client's attendance reports the missing
    // computer after its keys were written.
    program.facade->distributedDO_Repo()->creator().registerType<application::testing::LoggedOnUserKind>();
    program.facade->distributedDO_Repo()->creator().registerType<application::testing::SupporterKind>();
  }
  // The inquiry, created by the customer and found by the supporter.
  void openInquiry() { ServicePrograms::openInquiry(customer, supporter, "Inquiry~e2e"); }
  bool cut(Program& program)
  {
    const std::string home = on([&] { return program.stack.rpc->home(); });
    return command(R"({"cmd":"rpc.cut","name":")" + home + R"("})");
  }

  Program customer, supporter;
};

TEST_F(InquiryEndToEnd, TheAssignmentIsLostWhenTheSupportersConnectionIsCut)
{
  openInquiry();
  onOwner([&] {
    supporter.inquiry->overtakeInquiryBySupporter(SmartPtr<Supporter>(dynamic_cast<Supporter*>(supporter.user.get())));
  });
  ASSERT_TRUE(waitFor([&] { return on([&] { return customer.inquiry->isAssigned(); }); }));
  EXPECT_FALSE(on([&] { return customer.inquiry->lostAssignedSupporter(); }));
  EXPECT_TRUE(on([&] { return customer.inquiry->isReservedFor(supporter.user->userIdentity()); }));

  ASSERT_TRUE(cut(supporter));
  ASSERT_TRUE(waitFor([&] { return on([&] { return !customer.inquiry->isAssigned(); }); }));
  EXPECT_TRUE(on([&] { return customer.inquiry->isReserved(); }));
  EXPECT_TRUE(on([&] { return customer.inquiry->lostAssignedSupporter(); }));
  EXPECT_TRUE(on([&] { return customer.inquiry->hasLastAssignedSupporter(); }));
}

TEST_F(InquiryEndToEnd, AvailabilityFollowsACutOfTheCustomersConnection)
{
  openInquiry();
  hx::ErrorID reported = hx::NoError;
  onOwner([&] {
    customer.inquiry->attendVeryFirstTime(customer.user, Inquiry::Done(),
                                          [&reported](hx::ErrorID error) { reported = error; });
  });
  ASSERT_TRUE(waitFor([&] {
    return on([&] { return supporter.inquiry->getClients().size() == 1 && supporter.inquiry->getClients()[0]->isAvailable(); });
  }));
  // The customer's computer has no record in the store: the look-up of its
  // list reports that, after the keys were written.
  EXPECT_EQ(on([&] { return reported; }), hx::hx_DoesNotExists);
  EXPECT_EQ(on([&] { return std::string(supporter.inquiry->assignedClient()); }),
            on([&] { return std::string(customer.user->userIdentity()); }));

  ASSERT_TRUE(cut(customer));
  ASSERT_TRUE(waitFor([&] { return on([&] { return !supporter.inquiry->getClients()[0]->isAvailable(); }); }));
  EXPECT_TRUE(on([&] { return supporter.inquiry->assignedClient().empty(); }));
  EXPECT_EQ(on([&] { return supporter.inquiry->getClients().size(); }), 1u);
}

TEST_F(InquiryEndToEnd, ThePasswordReachesThePeerAndNoLogLine)
{
  norvale::testing::LogCapture log;
  const std::string secret = "Pw-4711-xyz";
  openInquiry();
  onOwner([&] { customer.inquiry->password(secret); });
  onOwner([&] { customer.inquiry->descriptionTitle("again"); });
  ASSERT_TRUE(waitFor([&] { return on([&] { return supporter.inquiry->password(); }) == secret; }));
  EXPECT_EQ(on([&] { return supporter.inquiry->getPersistantValuesExceptIdentities().at("cPswd"); }), secret);
  // A line that shows the store's values is scrubbed.
  HX_LOG_SECURE(hx::LogVerbose) << "values " << "{\"cPswd\":\"" << secret << "\"}";
  ASSERT_TRUE(cut(supporter));
  onOwner([&] { customer.inquiry->writeLastModified(); });
  EXPECT_FALSE(log.lines().empty());
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
}

}  // namespace
