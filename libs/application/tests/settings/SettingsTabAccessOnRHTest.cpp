// The remote host's settings page "Zugriff" over the real configuration
// with its remote-host store, offscreen with real typing and clicks: what
// it shows of a fresh and of a stored configuration, the check of the two
// password pairs with its borders (by the pixels of a grab) and its info
// dialog, and what applying writes, to the store files and the log.
#include "presentation/UI/SettingsTabAccessOnRH.h"

#include "presentation/UI/NRVbasicDialog.h"

#include "LogCapture.h"
#include "domainmodel/ComputerIdentity.h"
#include "support/DialogTesting.h"
#include "support/SettingsWorld.h"
#include "support/StatusArea.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using namespace application::testing;
using namespace application::dm;

const char* const kFields[] = {"lineEditPasswordAccess", "lineEditPasswordAccessConfirm", "lineEditPasswordSettings",
                               "lineEditPasswortSettingsConfirm"};

struct AccessOnRHPage {
  explicit AccessOnRHPage(SettingsWorld& world) : page(*world.facade, nullptr)
  {
    page.show();
    settle();
  }
  template <class W>
  W* get(const char* name)
  {
    return child<W>(page, name);
  }
  QLineEdit* field(int i) { return get<QLineEdit>(kFields[i]); }
  void type(int i, const char* text)
  {
    QLineEdit* f = field(i);
    f->selectAll();
    QTest::keyClick(f, Qt::Key_Backspace);
    QTest::keyClicks(f, QString::fromUtf8(text));
  }
  // The colour of the field's left border, as painted.
  QColor border(int i)
  {
    const QImage image = field(i)->grab().toImage();
    return image.pixelColor(0, image.height() / 2);
  }
  SettingsTabAccessOnRH page;
};

std::string fileBytes(const std::string& path)
{
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::string();
  return file.readAll().toStdString();
}

bool samePicture(const QLabel* label, const QString& resource)
{
  if (label == nullptr || label->pixmap().isNull()) return false;
  const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  const QImage wanted = QPixmap(resource)
                            .scaled(label->pixmap().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
  return shown == wanted;
}

TEST(SettingsTabAccessOnRH, AFreshConfigurationShowsAccessAllowedAndNoSettingsPassword)
{
  inProgram([] {
    SettingsWorld world({OFFLINE, tirem::remoteHost});
    AccessOnRHPage p(world);
    EXPECT_TRUE(p.get<QCheckBox>("checkBoxRemoteAccess")->isChecked());
    QCheckBox* box = p.get<QCheckBox>("checkBoxUseSettingsPW");
    EXPECT_FALSE(box->isChecked());
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(p.field(i)->text().isEmpty()) << kFields[i];
      EXPECT_EQ(p.field(i)->echoMode(), QLineEdit::Password) << kFields[i];
      EXPECT_EQ(p.field(i)->isEnabled(), i < 2) << kFields[i];
    }
    EXPECT_TRUE(p.get<QLabel>("labelID")->text().isEmpty()) << "no ID of its own making";
    EXPECT_EQ(p.page.size(), QSize(516, 373));
    EXPECT_FALSE(p.page.hasChangedDataWhichRequiresReconnect());
    EXPECT_TRUE(p.page.passwordConfirmed());
    EXPECT_TRUE(openDialogs().empty());
    clickBox(box);
    EXPECT_TRUE(p.field(2)->isEnabled());
    EXPECT_TRUE(p.field(3)->isEnabled());
  });
  inProgram([] {
    SettingsWorld world({OFFLINE, tirem::remoteHost});
    world.config->setComputerIdentity(ComputerIdentity("mac-7"), "secret-7");
    world.config->setComputerAccessPassword("Zugang-1");
    world.config->setSettingsAccessPassword("Schutz-1");
    world.config->setEnablePasswordForSettingsDialog(true);
    world.config->setAllowRemoteAccess(false);
    AccessOnRHPage p(world);
    EXPECT_EQ(p.get<QLabel>("labelID")->text(), QStringLiteral("mac-7"));
    EXPECT_FALSE(p.get<QCheckBox>("checkBoxRemoteAccess")->isChecked());
    EXPECT_TRUE(p.get<QCheckBox>("checkBoxUseSettingsPW")->isChecked());
    const char* shown[] = {"Zugang-1", "Zugang-1", "Schutz-1", "Schutz-1"};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p.field(i)->text().toStdString(), shown[i]) << kFields[i];
      EXPECT_TRUE(p.field(i)->isEnabled()) << kFields[i];
    }
    EXPECT_TRUE(p.page.passwordConfirmed()) << "an untouched page confirms itself";
  });
}

TEST(SettingsTabAccessOnRH, TheCheckMarksExactlyTheDifferingPairsAndSaysWhy)
{
  struct Case {
    const char* what;
    std::array<const char*, 4> typed;  // null: left as it is
    bool untickAfter;                  // the settings box cleared after typing
    const char* message;               // null: confirmed
    std::array<bool, 4> red;
  };
  const Case cases[] = {
      {"a new access password without its repetition", {"neu-1", nullptr, nullptr, nullptr}, false,
       "Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch.", {true, true, false, false}},
      {"both pairs differ", {"a1", "a2", "s1", "s2"}, false,
       "Zugriffs- und Einstellungspasswort stimmen nicht mit dem jeweiligen Bestätigungspasswort überein.",
       {true, true, true, true}},
      {"the settings pair differs, then the box is cleared", {nullptr, nullptr, "s1", "s2"}, true,
       "Das Einstellungspasswort und das Bestätigungspasswort sind nicht identisch.", {false, false, true, true}},
      {"letter case", {"Geheim", "geheim", nullptr, nullptr}, false,
       "Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch.", {true, true, false, false}},
      {"both pairs agree", {"Zugang", "Zugang", "Schutz", "Schutz"}, false, nullptr, {false, false, false, false}},
  };
  inProgram([&] {
    SettingsWorld world({OFFLINE, tirem::remoteHost});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      AccessOnRHPage p(world);
      QCheckBox* box = p.get<QCheckBox>("checkBoxUseSettingsPW");
      clickBox(box);
      for (int i = 0; i < 4; ++i)
        if (c.typed[i]) p.type(i, c.typed[i]);
      if (c.untickAfter) clickBox(box);
      EXPECT_EQ(box->isChecked(), !c.untickAfter);
      EXPECT_EQ(p.page.passwordConfirmed(), c.message == nullptr);
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.border(i), QColor(c.red[i] ? QStringLiteral("#c92f06") : QStringLiteral("#c7c7c4"))) << kFields[i];
      if (!c.message) {
        EXPECT_TRUE(openDialogs().empty());
        continue;
      }
      NRVbasicDialog* info = theDialog();
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->windowTitle(), QStringLiteral("Das Passwort wurde nicht bestätigt."));
      ASSERT_NE(info->textLine(), nullptr);
      EXPECT_EQ(info->textLine()->text().toStdString(), c.message);
      EXPECT_TRUE(samePicture(info->pictureLabel(), NRVbasicDialog::pixmapLabel(NRVbasicDialog::LabelError)));
      EXPECT_EQ(info->parentWidget(), &p.page);
      QPointer<NRVbasicDialog> closing = info;
      ASSERT_TRUE(click(info, QStringLiteral("OK")));
      EXPECT_TRUE(gone(closing));
    }
  });
}

TEST(SettingsTabAccessOnRH, ACorrectedSecondTryTurnsAllBordersGreyAndApplies)
{
  inProgram([] {
    SettingsWorld world({OFFLINE, tirem::remoteHost});
    AccessOnRHPage p(world);
    clickBox(p.get<QCheckBox>("checkBoxUseSettingsPW"));
    p.type(0, "eins");
    p.type(1, "zwei");
    p.type(2, "drei");
    p.type(3, "vier");
    ASSERT_FALSE(p.page.passwordConfirmed());
    QPointer<NRVbasicDialog> info = theDialog();
    ASSERT_TRUE(click(info, QStringLiteral("OK")));
    ASSERT_TRUE(gone(info));
    p.type(1, "eins");
    p.type(3, "drei");
    EXPECT_TRUE(p.page.passwordConfirmed());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.border(i), QColor(QStringLiteral("#c7c7c4"))) << kFields[i];
    p.page.overtake();
    EXPECT_EQ(world.config->getComputerAccessPassword(), "eins");
    EXPECT_EQ(world.config->getSettingsAccessPassword(), "drei");
    EXPECT_TRUE(world.config->passwordForSettingsDialogRequested());
  });
}

TEST(SettingsTabAccessOnRH, TwoEmptyFieldsPassAndStoreAnEmptyPassword)
{
  inProgram([] {
    SettingsWorld world({OFFLINE, tirem::remoteHost});
    world.config->setComputerAccessPassword("alt");
    AccessOnRHPage p(world);
    p.type(0, "");
    p.type(1, "");
    EXPECT_TRUE(p.page.passwordConfirmed());
    p.page.overtake();
    EXPECT_EQ(world.config->getComputerAccessPassword(), "");
  });
}

TEST(SettingsTabAccessOnRH, AnUntouchedApplyWritesNothing)
{
  inProgram([] {
    SettingsWorld world({OFFLINE, tirem::remoteHost});
    world.config->setComputerAccessPassword("Zugang-2");
    world.config->setSettingsAccessPassword("Schutz-2");
    world.config->setEnablePasswordForSettingsDialog(true);
    world.config->setAllowRemoteAccess(false);
    world.config->sync();
    settle();
    const std::string store = fileBytes(ConfigurationWorld::remoteHostFile());
    const std::string secrets = fileBytes(ConfigurationWorld::remoteHostSecretsFile());
    ASSERT_FALSE(store.empty() && secrets.empty()) << "the values are in the store";
    AccessOnRHPage p(world);
    world.config->requests = 0;
    ASSERT_TRUE(p.page.passwordConfirmed());
    p.page.overtake();
    world.config->sync();
    settle();
    EXPECT_EQ(world.config->requests, 0);
    EXPECT_EQ(fileBytes(ConfigurationWorld::remoteHostFile()), store);
    EXPECT_EQ(fileBytes(ConfigurationWorld::remoteHostSecretsFile()), secrets);
  });
}

TEST(SettingsTabAccessOnRH, NeitherPasswordReachesALogLine)
{
  inProgram([] {
    norvale::testing::LogCapture log;
    SettingsWorld world({OFFLINE, tirem::remoteHost});
    AccessOnRHPage p(world);
    clickBox(p.get<QCheckBox>("checkBoxUseSettingsPW"));
    p.type(0, "Zugang-Qx7");
    p.type(1, "Zugang-Qx8");
    p.type(2, "Schutz-Wz3");
    p.type(3, "Schutz-Wz3");
    EXPECT_FALSE(p.page.passwordConfirmed());
    QPointer<NRVbasicDialog> info = theDialog();
    ASSERT_TRUE(click(info, QStringLiteral("OK")));
    p.type(1, "Zugang-Qx7");
    ASSERT_TRUE(p.page.passwordConfirmed());
    p.page.overtake();
    world.config->sync();
    settle();
    EXPECT_EQ(world.config->getComputerAccessPassword(), "Zugang-Qx7");
    for (const auto& line : log.lines())
      for (const char* secret : {"Zugang-Qx", "Schutz-Wz"})
        EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  });
}

}  // namespace
