// Leaving a support case in order: the eight session-leave questions by
// file transfers, own case and remote-host access, and the close question
// of a waiting request, answered with real clicks; a finished inquiry is
// left without a question; without a read model nothing happens; failures
// are only logged.
#include "support/CaseWorld.h"

#include "LogCapture.h"
#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/Inquiries.h"
#pragma pop_macro("emit")
#include "applet/CloseClientHelper.h"

#include <QLabel>

namespace {

using namespace application::testing;
using application::CLOSE_VIEW_EVENT;

struct Leaving : CaseWorld {
  Leaving()
  {
    inquiry->setIdentity("Inquiry~i1");
    inquiry->setPersistantKey("ExplicitState", "0");
    model->live = SmartPtr<application::dm::Inquiry>(inquiry.get());
  }
  SmartPtr<CloseClientHelper> helper(bool withModel = true)
  {
    return SmartPtr<CloseClientHelper>(new CloseClientHelper(
        nullptr, *repository, services, bus, SmartPtr<application::dm::LoggedOnUser>(user.get()),
        withModel ? SmartPtr<application::dm::InquiryRdModelProjection>(model.get())
                  : SmartPtr<application::dm::InquiryRdModelProjection>()));
  }
  int closeViews() const { return static_cast<int>(std::count(probe.seen.begin(), probe.seen.end(), CLOSE_VIEW_EVENT)); }

  SmartPtr<FakeInquiry> inquiry{new FakeInquiry};
  Probe probe{bus};
};

const char* const cLeaveTitle = "Fernwartung verlassen";

TEST(CloseClientHelper, TheEightSessionLeaveQuestionsAndTheirJa)
{
  struct Row {
    bool transfers, own, remoteHost;
    const char* text;
  };
  const Row rows[] = {
      {true, true, true,
       "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und das Kunden-Modul "
       "schließen?<br/>Es sind noch Dateiübertragungen aktiv!"},
      {true, true, false,
       "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
       "anzeigen?<br/>Es sind noch Dateiübertragungen aktiv!"},
      {true, false, true,
       "Wollen Sie die Fernwartung verlassen und das Kunden-Modul schließen?<br/>Es sind noch Dateiübertragungen "
       "aktiv!"},
      {true, false, false,
       "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?<br/>Es sind noch Dateiübertragungen "
       "aktiv!"},
      {false, true, true,
       "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage schließen und das Kunden-Modul "
       "schließen?"},
      {false, true, false,
       "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
       "anzeigen?"},
      {false, false, true, "Wollen Sie die Fernwartung verlassen und das Kunden-Modul schließen?"},
      {false, false, false, "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?"},
  };
  inDialogApplication([&] {
    for (const Row& row : rows) {
      Leaving w;
      w.model->session = SmartPtr<application::dm::Session>(new CaseSession);
      w.computer->transfers = row.transfers;
      w.model->byClient = row.own;
      w.model->reason = row.remoteHost ? application::dm::SessionForRemoteHostAccess
                                       : application::dm::ClientCreatedSupportCase;
      SmartPtr<CloseClientHelper> h = w.helper();
      h->startClosing();
      NRVbasicDialog* dialog = theDialog();
      ASSERT_NE(dialog, nullptr) << row.text;
      EXPECT_EQ(dialog->windowTitle(), cLeaveTitle);
      EXPECT_EQ(dialog->textLine()->text(), QString::fromUtf8(row.text));
      ASSERT_TRUE(click(dialog, "Ja"));
      letRun();
      EXPECT_EQ(w.closeViews(), 1) << row.text;
      ASSERT_EQ(w.user->left.size(), 1u);
      EXPECT_EQ(w.user->left.front(), "Inquiry~i1");
      EXPECT_EQ(w.inquiry->explicitState(), application::dm::InquiryOpen) << "a supporter was assigned: only left";
    }
  });
}

TEST(CloseClientHelper, NeinChangesNothingAndALostSupporterAsksToo)
{
  inDialogApplication([] {
    Leaving w;
    w.model->lost = true;
    w.helper()->startClosing();
    NRVbasicDialog* dialog = theDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), cLeaveTitle);
    ASSERT_TRUE(click(dialog, "Nein"));
    letRun();
    EXPECT_EQ(w.closeViews(), 0);
    EXPECT_TRUE(w.user->left.empty());
  });
}

TEST(CloseClientHelper, AWaitingOwnRequestIsAskedForAndClosedWhenNoSupporterEverCame)
{
  inDialogApplication([] {
    Leaving w;
    w.model->fresh = true;
    w.helper()->startClosing();
    NRVbasicDialog* dialog = theDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Supportfall abschließen");
    EXPECT_EQ(dialog->textLine()->text(), "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?");
    ASSERT_TRUE(click(dialog, "Ja"));
    letRun();
    EXPECT_EQ(w.closeViews(), 1);
    EXPECT_EQ(w.user->left, std::vector<std::string>{"Inquiry~i1"});
    EXPECT_EQ(w.inquiry->explicitState(), application::dm::InquiryClosed);
  });
}

TEST(CloseClientHelper, AFinishedInquiryIsLeftWithoutAQuestionAndCloseViewComesAtOnce)
{
  inDialogApplication([] {
    Leaving w;
    w.model->finished = true;
    norvale::testing::LogCapture log;
    w.helper()->startClosing();
    letRun();
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_EQ(w.closeViews(), 1) << "before the list was found";
    EXPECT_TRUE(w.user->left.empty());
    EXPECT_EQ(w.repository->pending(), std::vector<std::string>{"server CompanyAccountName~123456789"});
    // The list cannot be found: the failure is logged, the inquiry is left
    // all the same.
    w.repository->fail("server", "CompanyAccountName~123456789", hx::sl_ObjectWasRemoved);
    letRun();
    EXPECT_EQ(w.user->left, std::vector<std::string>{"Inquiry~i1"});
    EXPECT_FALSE(log.linesWith("' mit der Methode 'User::findInquiriesFromCompanyAccountNameIdentity->finishInquiry' "
                               "im Repository schlug fehl: ")
                     .empty());
  });
}

class RecordingInquiries : public application::dm::Inquiries {
public:
  std::vector<std::string> closed;
  int addInquiryPersistant(const SmartPtr<application::dm::Inquiry>&) override { return 0; }
  void closeInquiry(const application::dm::InquiryIdentity& inquiry,
                    const SmartPtr<application::dm::User>& user) override
  {
    closed.push_back(inquiry + " by " + (user ? user->getIdentity() : std::string("nobody")));
  }
  void eraseInquiry(const application::dm::InquiryIdentity&) override {}
  void eraseFromList(const application::dm::InquiryIdentity&) override {}
  application::dm::IdentitiesBase<application::dm::Identity> inquiryTreatments() const override { return {}; }
  std::uint32_t getInquiryID_AndRaiseIt() override { return 0; }
  bool isConnectedToServer() const override { return false; }
};

TEST(CloseClientHelper, FinishingClosesInTheListThenLeavesAndAFailedLeaveIsOnlyLogged)
{
  inDialogApplication([] {
    Leaving w;
    w.user->leaveAnswer = hx::sl_WrongState;
    norvale::testing::LogCapture log;
    SmartPtr<RecordingInquiries> list(new RecordingInquiries);
    w.helper()->finishInquiry(SmartPtr<application::dm::Inquiries>(list.get()));
    letRun();
    EXPECT_EQ(list->closed, std::vector<std::string>{"Inquiry~i1 by LoggedOnUser~kunde"});
    EXPECT_EQ(w.user->left, std::vector<std::string>{"Inquiry~i1"});
    EXPECT_FALSE(log.linesWith("' mit der Methode 'User::leaveInquiry' im Repository schlug fehl: ").empty());
  });
}

TEST(CloseClientHelper, WithoutAReadModelNothingHappens)
{
  inDialogApplication([] {
    Leaving w;
    w.helper(false)->startClosing();
    letRun();
    EXPECT_TRUE(openDialogs().empty());
    EXPECT_EQ(w.closeViews(), 0);
    EXPECT_TRUE(w.repository->pending().empty());
  });
}

}  // namespace
