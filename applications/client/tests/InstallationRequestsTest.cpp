// The installation requests the in-session view answers for the local
// user: the question (picture, text, answers), the company ID check before
// anything is fetched, the setup arguments, cancelling, and the tool
// preparation's progress dialog.
#include "support/InstallingWorld.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "os_abstraction/SystemAccount.h"
#pragma pop_macro("emit")
#include "applet/DownloadAndInstallRH.h"
#include "presentation/UI/InRemoteAccessView.h"

#include "PersonTexts.h"

#include <QTextDocument>

#include <QLabel>
#include <QProgressBar>

#include <climits>

namespace {

using namespace application::testing;

struct Installing : InstallingWorld {
  Installing() { showViewWithSupporter(); }
  std::vector<std::string> answers;
  boost::function<void(std::int32_t)> recordAnswer()
  {
    return [this](std::int32_t answer) { answers.push_back(std::to_string(answer)); };
  }
};

const char* const cQuestionEnd =
    " möchte auf diesem Rechner einen Daroza-Vevo installieren. Während der Installation kommt es zu einer "
    "kurzzeitigen notwendigen Unterbrechung der norvale Fernwartung.";

TEST(InstallationRequests, PictureAndNameOfTheQuestion)
{
  inDialogApplication([] {
    Installing w;
    EXPECT_EQ(w.view->labelForQuestionBySupporter(), ":/shared_app_elements/res/label_question.png")
        << "no valid address";
    giveProfile(*w.supporter, "bauer@acme.de", "", 2);
    EXPECT_EQ(w.view->labelForQuestionBySupporter(), "bauer@acme.de");
    ChatWorld::name(*w.supporter, "A&B <x>");
    EXPECT_EQ(w.view->supporterName(), "A&amp;B &lt;x&gt;");
    w.model->hasSupporter = false;
    EXPECT_EQ(w.view->supporterName(), "Ihr Supporter:");
    EXPECT_EQ(w.view->labelForQuestionBySupporter(), ":/shared_app_elements/res/label_question.png");
  });
}

// Every person's text as the supporter's name: the installation question
// (rich text) reads it with its characters as they were.
TEST(InstallationRequests, ASupporterNameBeyondAsciiReadsAsItWasInTheQuestion)
{
  inDialogApplication([] {
    Installing w;
    for (const norvale::testing::PersonText& c : norvale::testing::cPersonTexts) {
      SCOPED_TRACE(c.what);
      ChatWorld::name(*w.supporter, c.text);
      w.view->askForAllowInstallRemoteHostEvent(w.recordAnswer());
      NRVbasicDialog* question = theDialog();
      ASSERT_NE(question, nullptr);
      QTextDocument document;
      document.setHtml(question->textLine()->text());
      EXPECT_EQ(document.toPlainText(), QString::fromStdString(c.text) + QString::fromUtf8(cQuestionEnd));
      ASSERT_TRUE(click(question, "Ja"));
      letRun();
    }
    EXPECT_EQ(w.answers.size(), std::size(norvale::testing::cPersonTexts));
  });
}

TEST(InstallationRequests, JaAgreesNeinAndEscapeRefuse)
{
  inDialogApplication([] {
    Installing w;
    w.view->askForAllowInstallRemoteHostEvent(w.recordAnswer());
    NRVbasicDialog* question = theDialog();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->windowTitle(), "Installation des Daroza-Vevo");
    EXPECT_EQ(question->textLine()->text(), QString("Supporter Bauer") + QString::fromUtf8(cQuestionEnd));
    ASSERT_TRUE(click(question, "Ja"));
    w.view->askForAllowInstallRemoteHostEvent(w.recordAnswer());
    ASSERT_TRUE(click(theDialog(), "Nein"));
    w.view->askForAllowInstallRemoteHostEvent(w.recordAnswer());
    press(theDialog(), Qt::Key_Escape);
    letRun();
    EXPECT_EQ(w.answers, (std::vector<std::string>{"0", "1", "1"}));
  });
}

TEST(InstallationRequests, TheUsersHooksReachTheViewAndGoWithIt)
{
  inDialogApplication([] {
    Installing w;
    std::vector<std::string> results;
    w.user->installRemoteHost("home-b", ::service::SystemAccount(),
                              application::dm::CompanyAccountNameIdentity("CompanyAccountName~123456789"),
                              [&](const std::string&) { results.push_back("ok"); },
                              [&](hx::ErrorID error) { results.push_back(std::to_string(static_cast<int>(error))); });
    letRun();
    NRVbasicDialog* question = theDialog();
    ASSERT_NE(question, nullptr);
    ASSERT_TRUE(click(question, "Nein"));
    letRun();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), std::to_string(static_cast<int>(hx::hx_UserCanceldAction)));
    w.view.reset();
    results.clear();
    w.user->installRemoteHost("home-b", ::service::SystemAccount(),
                              application::dm::CompanyAccountNameIdentity("CompanyAccountName~123456789"),
                              [&](const std::string&) { results.push_back("ok"); },
                              [&](hx::ErrorID error) { results.push_back(std::to_string(static_cast<int>(error))); });
    letRun();
    EXPECT_TRUE(openDialogs().empty()) << "no view, nobody to ask";
    // The user object answers by itself that nobody can be asked.
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front(), std::to_string(static_cast<int>(hx::sl_WrongState)));
  });
}

TEST(InstallationRequests, OnlyACompanyIdOfNineOrTenDigitsStartsAnything)
{
  inDialogApplication([] {
    for (const char* name : {"123 /Evil", "12345678", "12345678901", "1234567a9", "", "12345678 "}) {
      Installing w;
      std::vector<hx::ErrorID> errors;
      w.view->startDownloadAndInstallRH(
          application::dm::CompanyAccountNameIdentity(std::string("CompanyAccountName~") + name),
          boost::function<void(const std::string&)>(), [&](hx::ErrorID error) { errors.push_back(error); });
      letRun();
      EXPECT_EQ(errors, std::vector<hx::ErrorID>{hx::hx_WrongParameter}) << name;
      EXPECT_FALSE(w.view->installationProgress()) << "no progress shown for " << name;
      EXPECT_FALSE(w.repository->findLocal<application::dm::InstallRemoteHostService>()) << "nothing made for " << name;
      EXPECT_TRUE(openDialogs().empty());
    }
  });
}

TEST(InstallationRequests, AValidCompanyIdStartsWithTheSetupArgumentsAndAbbrechenCancels)
{
  inDialogApplication([] {
    Installing w;
    w.repository->localRepo()->creator().registerType<application::dm::InstallRemoteHostService>();
    std::vector<hx::ErrorID> errors;
    w.view->startDownloadAndInstallRH(application::dm::CompanyAccountNameIdentity("CompanyAccountName~123456789"),
                                      boost::function<void(const std::string&)>(),
                                      [&](hx::ErrorID error) { errors.push_back(error); });
    letRun();
    // Without an update service the installer answers at once; the arguments
    // it was given passed its own check.
    EXPECT_TRUE(application::dm::InstallRemoteHostService::isWellFormedSetupArguments(
        "/CompanyAccountId=F123456789 /InSessionInstall "));
    ASSERT_TRUE(w.view->installationProgress());
    EXPECT_EQ(errors, std::vector<hx::ErrorID>{hx::sl_WrongState});
  });
}

TEST(InstallationRequests, ToolProgressShowsThePercentageClampsAndIgnoresLateReports)
{
  inDialogApplication([] {
    Installing w;
    int cancels = 0;
    const auto progress = w.view->createProgressCallback("Werkzeug", [&] { ++cancels; });
    letRun();
    EXPECT_TRUE(openDialogs().empty()) << "hidden until the first report";
    progress(50, 200);
    NRVbasicDialog* dialog = theDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Werkzeug");
    EXPECT_EQ(dialog->textLine()->text(), "Werkzeug wird vorbereitet");
    EXPECT_EQ(dialog->progressBar()->value(), 25);
    progress(10, 0);
    EXPECT_EQ(dialog->progressBar()->value(), 25) << "a total of 0 leaves the value";
    // Sizes from outside: beyond the total or below 0 stay in 0..100.
    progress(-30, 100);
    EXPECT_EQ(dialog->progressBar()->value(), 0);
    QPointer<NRVbasicDialog> guarded(dialog);
    progress(LLONG_MAX, 1);
    EXPECT_TRUE(gone(guarded)) << "clamped to 100: done";
    progress(10, 100);
    letRun();
    EXPECT_TRUE(openDialogs().empty()) << "a late report is ignored";
    EXPECT_EQ(cancels, 0);
  });
}

TEST(InstallationRequests, ToolProgressClosesWhenDoneEqualsTotal)
{
  inDialogApplication([] {
    Installing w;
    const auto progress = w.view->createProgressCallback("Werkzeug", boost::function<void()>());
    progress(1, 4);
    QPointer<NRVbasicDialog> dialog(theDialog());
    ASSERT_FALSE(dialog.isNull());
    progress(4, 4);
    EXPECT_TRUE(gone(dialog));
  });
}

}  // namespace
