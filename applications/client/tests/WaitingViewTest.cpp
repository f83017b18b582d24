// The waiting view: its events while it is built, the sender fields and the
// description from the read model (plain text, refilled on every change, a
// vanished description stays), the withdrawal with "Ja" and "Nein", and the
// close event handed to the leaving helper.
#include "support/CaseWorld.h"

#include "LogCapture.h"
#include "PersonTexts.h"
#include "domainmodel/ServerKeys.h"
#include "presentation/UI/WaitingView.h"
#include "ui_WaitingView.h"

#include <QCloseEvent>
#include <QCoreApplication>

namespace {

using namespace application::testing;

struct Waiting : CaseWorld {
  Waiting()
  {
    inquiry->setIdentity("Inquiry~i1");
    inquiry->setPersistantKey("ExplicitState", "0");
    model->live = SmartPtr<application::dm::Inquiry>(inquiry.get());
    model->companyName = "Müller GmbH";
    model->clientName = "Kunde Müller";
    model->clientPhone = "+49 30 1234";
  }
  std::unique_ptr<WaitingView> make()
  {
    return std::make_unique<WaitingView>(*repository, bus, SmartPtr<application::dm::InquiryRdModelProjection>(model.get()));
  }
  SmartPtr<FakeInquiry> inquiry{new FakeInquiry};
  Probe probe{bus};
};

TEST(WaitingView, PostsWaitingScreenThenBiggestSizeAndShowsTheSenderAsPlainText)
{
  inDialogApplication([] {
    Waiting w;
    w.model->clientName = "<i>x</i>";
    const auto view = w.make();
    letRun();
    EXPECT_EQ(w.probe.seen, (std::vector<int>{application::ENTER_SHOW_WAITING_SCREEN,
                                              application::CHANGE_WINDOW_SIZE_TO_BIGGEST}));
    Ui_WaitingView* ui = view->form();
    EXPECT_EQ(ui->labelClientCompanyName->text(), "Müller GmbH");
    EXPECT_EQ(ui->labelClientName->text(), "<i>x</i>");
    EXPECT_EQ(ui->labelClientName->textFormat(), Qt::PlainText) << "a customer's name is no markup";
    EXPECT_EQ(ui->labelClientPhone->textFormat(), Qt::PlainText);
    EXPECT_EQ(ui->labelClientCompanyName->textFormat(), Qt::PlainText);
    EXPECT_EQ(ui->labelClientPhone->text(), "+49 30 1234");
    EXPECT_EQ(ui->label_6->text(),
              "Damit Ihr Supporter Sie direkt kontaktieren kann halten Sie das Kunden-Modul geöffnet!");
    EXPECT_EQ(ui->pushButtonAbortSupportRequest->text(), "Support-Anfrage zurückziehen");
    EXPECT_TRUE(ui->textEditDescription->toPlainText().isEmpty());
  });
}

// Every person's text as the customer's company, name, telephone and
// description shows with its characters as they were.
TEST(WaitingView, TextsBeyondAsciiShowAsTheyWere)
{
  inDialogApplication([] {
    for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
      SCOPED_TRACE(c.what);
      Waiting w;
      w.model->companyName = c.text + " GmbH";
      w.model->clientName = c.text;
      w.model->clientPhone = c.text + " 030";
      w.model->text = SmartPtr<application::dm::InquiryDescription>(new application::dm::InquiryDescription);
      w.model->text->setPersistantKey(application::dm::ServerKeys::createKey("Description"), c.text + "\n" + c.text);
      const auto view = w.make();
      Ui_WaitingView* ui = view->form();
      EXPECT_EQ(ui->labelClientCompanyName->text().toStdString(), c.text + " GmbH");
      EXPECT_EQ(ui->labelClientName->text().toStdString(), c.text);
      EXPECT_EQ(ui->labelClientPhone->text().toStdString(), c.text + " 030");
      EXPECT_EQ(ui->textEditDescription->toPlainText().toStdString(), c.text + "\n" + c.text);
    }
  });
}

TEST(WaitingView, IsFilledTwiceDuringConstruction)
{
  inDialogApplication([] {
    struct Counting : CaseRdModel {
      mutable int reads = 0;
      std::string descriptionClientName() const override
      {
        ++reads;
        return "Kunde";
      }
    };
    Waiting w;
    SmartPtr<Counting> counting(new Counting);
    WaitingView view(*w.repository, w.bus, SmartPtr<application::dm::InquiryRdModelProjection>(counting.get()));
    EXPECT_EQ(counting->reads, 2);
  });
}

TEST(WaitingView, EmptyValuesLeaveEmptyLabelsAndALaterDescriptionAppearsAndStays)
{
  inDialogApplication([] {
    Waiting w;
    w.model->companyName.clear();
    w.model->clientName.clear();
    w.model->clientPhone.clear();
    const auto view = w.make();
    Ui_WaitingView* ui = view->form();
    EXPECT_TRUE(ui->labelClientCompanyName->text().isEmpty());
    EXPECT_TRUE(ui->labelClientName->text().isEmpty());
    EXPECT_TRUE(ui->labelClientPhone->text().isEmpty());
    w.model->text = SmartPtr<application::dm::InquiryDescription>(new application::dm::InquiryDescription);
    w.model->text->setPersistantKey(application::dm::ServerKeys::createKey("Description"), "Drucker <druckt> nicht");
    w.model->clientName = "Kunde";
    w.model->modelChanged();
    EXPECT_EQ(ui->textEditDescription->toPlainText(), QString::fromStdString(w.model->text->description()));
    EXPECT_FALSE(ui->textEditDescription->toPlainText().isEmpty());
    EXPECT_EQ(ui->labelClientName->text(), "Kunde");
    const QString shown = ui->textEditDescription->toPlainText();
    w.model->text.reset();
    w.model->modelChanged();
    EXPECT_EQ(ui->textEditDescription->toPlainText(), shown) << "a vanished description leaves its text";
  });
}

TEST(WaitingView, NeinChangesNothingJaLeavesAndClosesEvenWhenTheLeaveFails)
{
  inDialogApplication([] {
    Waiting w;
    w.inquiry->leaveAnswer = hx::hx_DoesNotExists;
    const auto view = w.make();
    view->show();
    QTest::mouseClick(view->form()->pushButtonAbortSupportRequest, Qt::LeftButton);
    NRVbasicDialog* question = theDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), "Supportfall abschließen");
    ASSERT_TRUE(click(question, "Nein"));
    letRun();
    EXPECT_TRUE(w.inquiry->calls.empty());
    EXPECT_EQ(w.inquiry->explicitState(), application::dm::InquiryOpen);

    QTest::mouseClick(view->form()->pushButtonAbortSupportRequest, Qt::LeftButton);
    ASSERT_TRUE(click(theDialog(), "Ja"));
    letRun();
    EXPECT_EQ(w.inquiry->calls, std::vector<std::string>{"leave LoggedOnUser~kunde"});
    EXPECT_EQ(w.inquiry->explicitState(), application::dm::InquiryClosed);
    EXPECT_EQ(std::count(w.probe.seen.begin(), w.probe.seen.end(), application::CLOSE_VIEW_EVENT), 0);
  });
}

TEST(WaitingView, AMissingInquiryAtWithdrawalOnlyLogs)
{
  inDialogApplication([] {
    Waiting w;
    w.model->live.reset();
    const auto view = w.make();
    view->show();
    norvale::testing::LogCapture log;
    QTest::mouseClick(view->form()->pushButtonAbortSupportRequest, Qt::LeftButton);
    ASSERT_TRUE(click(theDialog(), "Ja"));
    letRun();
    EXPECT_FALSE(log.linesWith("no inquiry to withdraw").empty());
  });
}

TEST(WaitingView, ACloseEventGoesToTheLeavingHelper)
{
  inDialogApplication([] {
    Waiting w;
    const auto view = w.make();
    view->show();
    letRun();
    EXPECT_FALSE(view->close()) << "the view stays";
    EXPECT_TRUE(view->isVisible());
    NRVbasicDialog* question = theDialog();
    ASSERT_NE(question, nullptr) << "the helper asks the waiting request's client";
    EXPECT_EQ(question->textLine()->text(),
              "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?");
    ASSERT_TRUE(click(question, "Ja"));
    letRun();
    EXPECT_EQ(w.user->left, std::vector<std::string>{"Inquiry~i1"});
    EXPECT_EQ(std::count(w.probe.seen.begin(), w.probe.seen.end(), application::CLOSE_VIEW_EVENT), 1);
  });
}

}  // namespace
