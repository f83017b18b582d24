// The remote host's installation from the in-session view over the update
// service and the execute service (both stand-ins that record): "Ja" to a
// valid company ID fetches the setup, moves the progress dialog and runs the
// setup with the account and the in-session mark as two words; "Abbrechen"
// answers sl_ConnectionRefused and a download that still arrives runs
// nothing.
#include "support/InstallingWorld.h"

#pragma push_macro("emit")
#undef emit
#include "threading/unix/SpawnOptions.h"
#pragma pop_macro("emit")
#include "computer/support/UpdateDoubles.h"

#include "applet/DownloadAndInstallRH.h"
#include "presentation/UI/InRemoteAccessView.h"

#include <QProgressBar>

namespace {

using namespace application::testing;

struct OverUpdates : InstallingWorld {
  OverUpdates()
  {
    services.registerType(::service::UpdateService::cServiceName, SmartPtr<::service::Service>(updates.get()));
    services.registerType(::service::ExecuteService::cServiceName, SmartPtr<::service::Service>(execute.get()));
    useConfiguration();
    makeView();
    letRun();
  }
  ~OverUpdates()
  {
    view.reset();
    letRun();
    updates->requests.clear();
  }
  void start()
  {
    view->startDownloadAndInstallRH(application::dm::CompanyAccountNameIdentity("CompanyAccountName~123456789"),
                                    boost::function<void(const std::string&)>(),
                                    [this](hx::ErrorID error) { errors.push_back(error); });
    letRun();
  }
  SmartPtr<ScriptedUpdates> updates{new ScriptedUpdates};
  SmartPtr<RecordingExecute> execute{new RecordingExecute};
  std::vector<hx::ErrorID> errors;
};

TEST(InstallationOverUpdates, TheSetupRunsWithTheAccountAndTheMarkAsTwoWords)
{
  inDialogApplication([] {
    OverUpdates w;
    w.start();
    ASSERT_EQ(w.updates->requests.size(), 1u);
    ASSERT_TRUE(w.view->installationProgress());
    QPointer<NRVbasicDialog> dialog(w.view->installationProgress()->dialog());
    ASSERT_FALSE(dialog.isNull());
    EXPECT_TRUE(dialog->isVisible());
    int last = -1;
    bool rising = true;
    for (long long received : {10, 30, 60, 90}) {
      w.updates->requests.back().progress(received, 100);
      letRun(10);
      rising = rising && dialog->progressBar()->value() > last;
      last = dialog->progressBar()->value();
    }
    EXPECT_TRUE(rising);
    EXPECT_EQ(last, 90);
    w.updates->answerLast(hx::NoError, {entryPoint("/opt/setup/remote-host-setup", "2.0.0.0")});
    letRun();
    EXPECT_TRUE(gone(dialog)) << "the download's end closes the dialog";
    const auto starts = w.execute->starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts.front().how, "runAsAdmin");
    EXPECT_EQ(starts.front().path, "/opt/setup/remote-host-setup");
    EXPECT_EQ(hx::threading::posix::splitCommandLine(starts.front().arguments),
              (std::vector<std::string>{"/CompanyAccountId=F123456789", "/InSessionInstall"}));
    EXPECT_TRUE(w.errors.empty());
  });
}

TEST(InstallationOverUpdates, AbbrechenAnswersConnectionRefusedAndALateDownloadRunsNothing)
{
  inDialogApplication([] {
    OverUpdates w;
    w.start();
    ASSERT_TRUE(w.view->installationProgress());
    QPointer<NRVbasicDialog> dialog(w.view->installationProgress()->dialog());
    w.updates->requests.back().progress(50, 100);
    ASSERT_TRUE(click(dialog, "Abbrechen"));
    letRun();
    EXPECT_EQ(w.errors, std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
    EXPECT_EQ(w.updates->cancels, 1);
    w.updates->answerLast(hx::NoError, {entryPoint("/opt/setup/remote-host-setup", "2.0.0.0")});
    letRun();
    EXPECT_TRUE(w.execute->starts().empty());
    EXPECT_EQ(w.errors.size(), 1u);
  });
}

}  // namespace
