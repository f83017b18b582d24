// The two progress owners in front of long downloads: what each value does
// to the bar, when the dialog closes, that stop is harmless twice, and when
// "Abbrechen" runs the cancel function (during the click for the remote
// host, from the queue afterwards for the product switch).
#include "support/DialogTesting.h"

#include "applet/DownloadAndInstallRH.h"
#include "applet/DownloadAndUnpackSetupForProductSwitch.h"

#include <QLabel>
#include <QProgressBar>

namespace {

using namespace application::testing;

TEST(DownloadAndInstallRH, ShowsItsTextsAndEveryValueUntilOneHundredOrMore)
{
  inDialogApplication([] {
    const auto progress = DownloadAndInstallRH::create();
    QPointer<NRVbasicDialog> dialog = progress->dialog();
    ASSERT_FALSE(dialog.isNull());
    EXPECT_FALSE(dialog->isVisible()) << "hidden until show";
    progress->show(boost::function<void()>());
    ASSERT_EQ(theDialog(), dialog.data());
    EXPECT_EQ(dialog->windowTitle(), "Installation des Remote-Hosts");
    EXPECT_EQ(dialog->textLine()->text(), "Erforderliche Daten werden geladen ...");
    EXPECT_TRUE(button(dialog, "Abbrechen") != nullptr);
    progress->newValue(10);
    EXPECT_EQ(dialog->progressBar()->value(), 10);
    progress->newValue(10);
    EXPECT_EQ(dialog->progressBar()->value(), 10);
    progress->newValue(120);
    EXPECT_TRUE(gone(dialog));
    EXPECT_EQ(progress->dialog(), nullptr);
    progress->newValue(50);
    progress->stop();
    progress->stop();
  });
}

TEST(DownloadAndUnpackSetupForProductSwitch, SkipsRepeatsCutsAndClosesAtOneHundred)
{
  inDialogApplication([] {
    const auto progress = DownloadAndUnpackSetupForProductSwitch::create();
    QPointer<NRVbasicDialog> dialog = progress->dialog();
    progress->show(boost::function<void()>());
    EXPECT_EQ(dialog->windowTitle(), "Nachladen notwendiger Komponenten");
    EXPECT_TRUE(dialog->textLine()->text().startsWith("Fehlende Softwarekomponenten werden nachgeladen."));
    progress->newValue(100.0f);
    letRun();
    ASSERT_FALSE(dialog.isNull()) << "a first 100 equals the start value and is skipped";
    EXPECT_TRUE(dialog->isVisible());
    struct Step {
      float value;
      int shown;
    };
    for (const Step& step : {Step{10.0f, 10}, Step{10.0f, 10}, Step{55.5f, 55}}) {
      progress->newValue(step.value);
      EXPECT_EQ(dialog->progressBar()->value(), step.shown) << step.value;
    }
    progress->newValue(100.0f);
    EXPECT_TRUE(gone(dialog));
  });
}

TEST(DownloadAndUnpackSetupForProductSwitch, StopTwiceIsHarmlessAndLaterValuesReachNothing)
{
  inDialogApplication([] {
    const auto progress = DownloadAndUnpackSetupForProductSwitch::create();
    QPointer<NRVbasicDialog> dialog = progress->dialog();
    progress->show(boost::function<void()>());
    progress->stop();
    EXPECT_TRUE(gone(dialog));
    progress->stop();
    progress->newValue(20.0f);
    EXPECT_EQ(progress->dialog(), nullptr);
  });
}

TEST(DownloadProgress, AbbrechenCancelsDuringTheClickForTheRemoteHostAndAfterItForTheSwitch)
{
  inDialogApplication([] {
    int remoteHost = 0, productSwitch = 0;
    int remoteHostDuringClick = -1, productSwitchDuringClick = -1;
    {
      const auto progress = DownloadAndInstallRH::create();
      progress->show([&] { ++remoteHost; });
      QPointer<NRVbasicDialog> dialog = progress->dialog();
      ASSERT_TRUE(click(dialog, "Abbrechen"));
      remoteHostDuringClick = remoteHost;
      EXPECT_TRUE(gone(dialog));
    }
    {
      const auto progress = DownloadAndUnpackSetupForProductSwitch::create();
      progress->show([&] { ++productSwitch; });
      QPointer<NRVbasicDialog> dialog = progress->dialog();
      ASSERT_TRUE(click(dialog, "Abbrechen"));
      productSwitchDuringClick = productSwitch;
      EXPECT_TRUE(gone(dialog));
    }
    EXPECT_EQ(remoteHostDuringClick, 1);
    EXPECT_EQ(productSwitchDuringClick, 0) << "queued, not run inside the click";
    EXPECT_EQ(remoteHost, 1);
    EXPECT_EQ(productSwitch, 1);
  });
}

}  // namespace
