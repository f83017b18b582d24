// The remote host's installation from the in-session view over the real
// update and execute services against the local service, which serves a
// signed setup archive (its entry a script that records its arguments) at
// a trickle: "Ja", then the setup receives the account and the in-session
// mark as two arguments while the progress dialog's bar rises and closes;
// a tampered archive never runs; "Abbrechen" answers sl_ConnectionRefused
// and nothing runs later.
#include "update/UpdatePackageFixture.h"
#include "process/ExecuteServiceImpl.h"
#include "update/UpdateServiceImpl.h"
// After the services' headers: Qt's "emit" macro would rewrite their signals.
#include "support/InstallingWorld.h"
#include "computer/support/UpdateDoubles.h"

#include "applet/DownloadAndInstallRH.h"
#include "presentation/UI/InRemoteAccessView.h"

#include <QProgressBar>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace application::testing;

class InstallationOverService : public ::service::testing::UpdatePackageFixture {
protected:
  void SetUp() override
  {
    UpdatePackageFixture::SetUp();
    registry->registerType<::service::UpdateServiceImpl>();
    registry->registerType<::service::ExecuteServiceImpl>();
    words = norvale::testing::testFolder() + "/setup-words";
    std::string entry = recordingScriptText(words);
    // The packages' scripts carry their version on this line.
    entry.insert(entry.find('\n') + 1, "#version=15.0.0.7\n");
    ::service::testing::makeZip(files + "/rh.zip", {{"run.sh", entry, false, true}}, "15.0.0.7");
    archiveBytes = fs::file_size(files + "/rh.zip");
    description =
        describe("<package name=\"rh\" os=\"osLinux\" role=\"remoteHostSetup\" startParams=\"\" version=\"15\">"
                 "<item local=\"$(localrepository)rh/$(version)/run.sh\" remote=\"" +
                     https("/rh.zip") + "\"/></package>",
                 "update/description.xml");
  }
  // Serves the archive at a rate that makes its download last about
  // `seconds`.
  bool trickle(double seconds)
  {
    const auto rate = static_cast<long long>(static_cast<double>(archiveBytes) / seconds) + 1;
    return script(R"("path":"/rh.zip","bytesPerSecond":)" + std::to_string(rate));
  }

  std::string words, description;
  std::uintmax_t archiveBytes = 0;
};

// The in-session view of Anna's program with the real services behind it.
struct OverService : InstallingWorld {
  explicit OverService(::service::ServiceRepository& registry, const std::string& description)
  {
    for (const char* name : {::service::UpdateService::cServiceName, ::service::ExecuteService::cServiceName})
      services.registerType(name, registry.instance(name));
    useConfiguration();
    config->setGlobalUpdateAdress(application::dm::Url(sl::Url(description)));
    showViewWithSupporter();
  }
  // The supporter's question answered with "Ja", then his installation
  // call, as they arrive one after the other; the progress dialog shows.
  void agreeAndInstall()
  {
    std::vector<std::int32_t> answers;
    view->askForAllowInstallRemoteHostEvent([&answers](std::int32_t answer) { answers.push_back(answer); });
    ASSERT_TRUE(click(theDialog(), "Ja"));
    letRun();
    ASSERT_EQ(answers, std::vector<std::int32_t>{0});
    view->startDownloadAndInstallRH(application::dm::CompanyAccountNameIdentity("CompanyAccountName~123456789"),
                                    boost::function<void(const std::string&)>(),
                                    [this](hx::ErrorID error) { errors.push_back(error); });
    letRun(10);
    ASSERT_TRUE(view->installationProgress());
    dialog = view->installationProgress()->dialog();
    ASSERT_FALSE(dialog.isNull());
  }

  std::vector<hx::ErrorID> errors;
  QPointer<NRVbasicDialog> dialog;
};

bool within(int ms, const std::function<bool()>& done)
{
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    letRun(20);
  }
  return done();
}

TEST_F(InstallationOverService, JaRunsTheSignedSetupWithTwoArgumentsWhileTheBarRises)
{
  ASSERT_TRUE(trickle(2.0));
  inDialogApplication([this] {
    OverService w(*registry, description);
    ASSERT_NO_FATAL_FAILURE(w.agreeAndInstall());
    QPointer<NRVbasicDialog> dialog = w.dialog;
    ASSERT_NE(dialog->progressBar(), nullptr);
    std::vector<int> values;
    QObject::connect(dialog->progressBar(), &QProgressBar::valueChanged,
                     [&values](int value) { values.push_back(value); });
    ASSERT_TRUE(within(15000, [&] { return dialog.isNull() || !dialog->isVisible(); })) << "the dialog closes";
    std::vector<int> below;
    for (int value : values)
      if (value > 0 && value < 100) below.push_back(value);
    EXPECT_GE(below.size(), 3u) << "rising values during the trickle";
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_TRUE(std::adjacent_find(below.begin(), below.end()) == below.end()) << "each report a new value";
    // The archive is checked and unpacked on this thread after the last
    // byte: wait with the loop running.
    ASSERT_TRUE(within(10000, [&] { return fs::exists(words); })) << "the setup ran";
    std::vector<std::string> got;
    std::ifstream in(words);
    for (std::string line; std::getline(in, line);) got.push_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"/CompanyAccountId=F123456789", "/InSessionInstall"}));
    ASSERT_TRUE(within(5000, [&] { return !w.errors.empty(); }));
    EXPECT_EQ(w.errors, std::vector<hx::ErrorID>{hx::NoError});
  });
  EXPECT_TRUE(requested("/rh.zip"));
}

TEST_F(InstallationOverService, ATamperedArchiveNeverRuns)
{
  ASSERT_TRUE(script(R"("path":"/rh.zip","signature":"wrong")"));
  inDialogApplication([this] {
    OverService w(*registry, description);
    ASSERT_NO_FATAL_FAILURE(w.agreeAndInstall());
    ASSERT_TRUE(within(15000, [&] { return !w.errors.empty(); }));
    EXPECT_EQ(w.errors, std::vector<hx::ErrorID>{hx::sl_ConnectionClosed});
    letRun(300);
    EXPECT_FALSE(fs::exists(words));
    EXPECT_FALSE(fs::exists(repository + "rh/15.0.0.7/run.sh"));
  });
  EXPECT_TRUE(requested("/rh.zip"));
}

TEST_F(InstallationOverService, AbbrechenAnswersConnectionRefusedAndNothingRunsLater)
{
  ASSERT_TRUE(trickle(2.0));
  inDialogApplication([this] {
    OverService w(*registry, description);
    ASSERT_NO_FATAL_FAILURE(w.agreeAndInstall());
    ASSERT_TRUE(within(15000, [&] { return requested("/rh.zip"); }));
    ASSERT_TRUE(click(w.dialog, "Abbrechen"));
    letRun();
    EXPECT_EQ(w.errors, std::vector<hx::ErrorID>{hx::sl_ConnectionRefused});
    // Longer than the rest of the download would have taken.
    letRun(2500);
    EXPECT_EQ(w.errors.size(), 1u);
    EXPECT_FALSE(fs::exists(words));
  });
}

}  // namespace
