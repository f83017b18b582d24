// The start screen's model over the facade's real look-up chains, with the
// server's answers held and released by the test: normalising the typed
// session number and company ID, the session state by answer and link,
// open and closed inquiries, the requested company, and late answers for
// a number that is no longer the current one.
#include "support/StartWorld.h"

#include "LogCapture.h"
#include "presentation/UI/StartViewModel.h"

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using Model = StartView::ViewModel;

TEST(StartViewModel, ASessionNumberWithSAndBlanksIsTheSameNameAndTypingItAgainLooksUpAgain)
{
  inDialogApplication([] {
    StartWorld world;
    world.holdBack.insert("SessionName~12345678");
    Model model(*world.facade);
    model.setSessionName("S 1234 5678");
    EXPECT_EQ(model.getSessionName().name(), "12345678");
    model.setSessionName("12345678");
    EXPECT_EQ(model.getSessionName().name(), "12345678");
    world.serve();
    // Each run asks twice: for the inquiry and for its owner's company.
    EXPECT_EQ(world.held("SessionName~12345678"), 4u);
  });
}

TEST(StartViewModel, TheSessionStateByAnswerLengthAndLink)
{
  struct Row {
    const char* name;
    const char* typed;
    bool linked;
    int state;
    bool open;
    bool logged;
  };
  const Row rows[] = {
      {"unknown 8 digits, linked", "87654321", true, Model::SESSION_ID_INVALID, false, true},
      {"unknown 8 digits, not linked", "87654321", false, Model::SESSION_ID_UNCHECKED, false, false},
      {"7 digits, linked", "1234567", true, Model::SESSION_ID_UNCHECKED, false, false},
      {"closed inquiry", "11112222", true, Model::SESSION_ID_FOUND, false, false},
      {"open, not complete on the server", "33334444", true, Model::SESSION_ID_FOUND, false, false},
      {"open and complete", "55556666", true, Model::SESSION_ID_FOUND, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    inDialogApplication([&] {
      StartWorld world;
      world.addSession("11112222", "closed", false);
      world.addSession("33334444", "unsynced", true, application::dm::ServerDO::ALIVE_ON_SERVER);
      world.addSession("55556666", "open");
      world.rpc->setConnected(row.linked);
      norvale::testing::LogCapture log;
      Model model(*world.facade);
      model.setSessionName(row.typed);
      world.serve();
      EXPECT_EQ(model.sessionIdState, row.state);
      EXPECT_EQ(model.hasOpenInquiry(), row.open);
      EXPECT_EQ(bool(model.getInquiry()), row.state == Model::SESSION_ID_FOUND);
      EXPECT_EQ(log.linesWith("Invalid SessionID, due to hx_DoesNotExists").size(), row.logged ? 1u : 0u);
    });
  }
}

TEST(StartViewModel, ACompanyIdFindsItsAccountAndFiveDigitsDropIt)
{
  inDialogApplication([] {
    StartWorld world;
    const auto company = world.addCompany("123456789", "Acme", true);
    Model model(*world.facade);
    model.setCompanyName("F 123 456 789");
    world.serve();
    EXPECT_EQ(model.getCompanyName().name(), "123456789");
    ASSERT_TRUE(model.hasRequestedCompany());
    EXPECT_EQ(model.getRequestedCompany()->getIdentity(), company->getIdentity());
    model.setCompanyName("12345");
    world.serve();
    EXPECT_TRUE(model.getCompanyName().name().empty());
    EXPECT_FALSE(model.hasRequestedCompany());
  });
}

TEST(StartViewModel, ACompanyChangeLooksUpTheSessionAgainAndResetsTheState)
{
  inDialogApplication([] {
    StartWorld world;
    world.addSession("55556666", "open");
    world.addCompany("123456789", "Acme", false);
    Model model(*world.facade);
    model.setSessionName("55556666");
    world.serve();
    ASSERT_EQ(model.sessionIdState, Model::SESSION_ID_FOUND);
    world.holdBack.insert("SessionName~55556666");
    model.setCompanyName("123456789");
    EXPECT_EQ(model.sessionIdState, Model::SESSION_ID_UNCHECKED);
    world.serve();
    EXPECT_EQ(world.held("SessionName~55556666"), 2u);
    world.release("SessionName~55556666");
    EXPECT_EQ(model.sessionIdState, Model::SESSION_ID_FOUND);
    EXPECT_TRUE(model.hasRequestedCompany());
  });
}

TEST(StartViewModel, LateAnswersForAnEarlierNumberAreDropped)
{
  inDialogApplication([] {
    StartWorld world;
    world.addSession("11111111", "first");
    const auto second = world.addSession("22222222", "second");
    world.holdBack.insert("SessionName~11111111");
    Model model(*world.facade);
    model.setSessionName("11111111");
    world.serve();
    model.setSessionName("22222222");
    world.serve();
    ASSERT_TRUE(model.getInquiry());
    world.release("SessionName~11111111");
    ASSERT_TRUE(model.getInquiry());
    EXPECT_EQ(model.getInquiry()->getIdentity(), second->getIdentity());
    EXPECT_EQ(model.sessionIdState, Model::SESSION_ID_FOUND);
    EXPECT_TRUE(model.hasOpenInquiry());
  });
}

TEST(StartViewModel, ALateFailureForAnEarlierNumberLeavesTheFoundInquiry)
{
  inDialogApplication([] {
    StartWorld world;
    world.rpc->setConnected(true);
    world.addSession("22222222", "second");
    world.holdBack.insert("SessionName~87654321");
    Model model(*world.facade);
    model.setSessionName("87654321");
    world.serve();
    model.setSessionName("22222222");
    world.serve();
    world.release("SessionName~87654321");
    EXPECT_TRUE(model.hasOpenInquiry());
    EXPECT_EQ(model.sessionIdState, Model::SESSION_ID_FOUND);
  });
}

}  // namespace
