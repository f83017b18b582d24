// The consent question of a supporter in another process reaches the
// logged-on user and appears over the main window that hooked it, modal;
// the answer goes back to the supporter.
#include "support/ConsentWorld.h"

#include "presentation/UI/AskForConfirmation.h"
#include "presentation/UI/MainView.h"
#include "presentation/applet/EventBus.h"

#include <gtest/gtest.h>

namespace {

using namespace application::testing;

TEST(MainViewConsent, ASupportersQuestionAppearsAsAModalChildOfTheMainWindow)
{
  inDialogApplication([] {
    AskForConfirmation::timeoutMs = 5000;
    ConsentWorld world;
    const auto supporter = world.logIn(::service::supporter, "anna@firm.example", "Anna Supporterin");
    SmartPtr<FakeLocalComputerInquiry> membership(new FakeLocalComputerInquiry);
    world.customer.computer->membership = SmartPtr<application::dm::LocalComputerInquiry>(membership.get());
    world.customer.computer->loggedOn = world.user;
    application::EventBus bus{20};
    {
      MainView window(*world.customer.facade, bus, &world.customer.commandLine);
      window.show();
      letRun();
      ASSERT_NE(window.confirmation(), nullptr);
      RemoteAnswer answer;
      world.ask(supporter->userIdentity(), answer);
      ASSERT_TRUE(QTest::qWaitFor([] { return openDialogs().size() == 1; }, cDialogWaitMs));
      NRVbasicDialog* question = theDialog();
      ASSERT_NE(question, nullptr);
      EXPECT_EQ(question->parentWidget(), &window);
      EXPECT_TRUE(question->isModal());
      EXPECT_EQ(question->windowTitle(), QStringLiteral("Zugriffsanfrage"));
      ASSERT_TRUE(click(question, QStringLiteral("Ja")));
      ASSERT_TRUE(answer.arrived());
      EXPECT_EQ(answer.got, std::vector<std::string>{"result []"});
    }
    EXPECT_TRUE(world.user->currentGeneralConfirmationCallback().empty());
    letRun();
  });
}

}  // namespace
