// The screen-test harness on windows of its own under the X server of the
// screen-test main: German texts in both fonts of the user interface pass
// the outline check and are read back; a window with a cut, a covered and
// a left-out text fails it, each for its reason; opened addresses are
// captured and nothing is opened.
#include "OutlineCheck.h"
#include "TextReading.h"
#include "UrlCapture.h"
#include "WindowPicture.h"

#include "TestFolders.h"
#include "ProgramFonts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace {

using norvale::testing::checkOutline;
using norvale::testing::OutlineFault;

const QString kEnded = QStringLiteral("Fernzugriff beendet");
const QString kPassword = QStringLiteral("Einstellungspasswort aktivieren");
const QString kSize = QStringLiteral("Größe");

using norvale::testing::addFonts;

QLabel* label(QWidget* parent, const QString& text, const QString& family, const char* sheet)
{
  auto* l = new QLabel(text, parent);
  QFont font(family);
  font.setPixelSize(14);
  l->setFont(font);
  l->setStyleSheet(QString::fromUtf8(sheet));
  return l;
}

// A dark bar with the light "ended" text over two dark-on-white texts, as
// the client's windows show them.
struct TestWindow {
  explicit TestWindow(const QString& family)
  {
    window.setObjectName(QStringLiteral("TestWindow"));
    window.setStyleSheet(QStringLiteral("#TestWindow { background-color: white; }"));
    window.setFixedSize(360, 160);
    bar = label(&window, kEnded, family, "background-color: rgb(57,58,66); color: rgb(234,234,234); padding-left: 20px;");
    bar->setGeometry(0, 0, 360, 42);
    password = label(&window, kPassword, family, "color: rgb(57,58,66);");
    password->setGeometry(20, 62, 300, 24);
    size = label(&window, kSize, family, "color: rgb(57,58,66);");
    size->setGeometry(20, 106, 120, 24);
  }

  QWidget window;
  QLabel* bar;
  QLabel* password;
  QLabel* size;
};

class ScreenHarness : public ::testing::TestWithParam<const char*> {};

TEST_P(ScreenHarness, GermanTextsPassTheOutlineCheckAndAreRead)
{
  addFonts();
  const QString family = QString::fromUtf8(GetParam());
  TestWindow w(family);
  w.window.move(100, 100);
  const auto report = checkOutline(w.window, {kEnded, kPassword, kSize}, family);
  EXPECT_TRUE(report.passed()) << report.describe();
  // The picture is the window as the server shows it, kept for a person.
  ASSERT_FALSE(report.picturePath.isEmpty());
  const QImage kept(report.picturePath);
  EXPECT_EQ(kept.size(), QSize(360, 160));
  EXPECT_EQ(norvale::testing::serverWindowSize(w.window), QSize(360, 160));
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, ScreenHarness, ::testing::Values("Interstate-Light", "Interstate-Bold"),
                         [](const auto& info) {
                           return std::string(info.param).substr(std::string("Interstate-").size());
                         });

TEST(ScreenHarnessFaults, ACutACoveredAndALeftOutTextFailEachForItsReason)
{
  addFonts();
  TestWindow w(QStringLiteral("Interstate-Light"));
  w.window.move(100, 100);
  w.password->setFixedWidth(120);  // narrower than its text
  auto* cover = new QFrame(&w.window);
  cover->setStyleSheet(QStringLiteral("background-color: rgb(220,219,219);"));
  cover->setGeometry(w.size->geometry().adjusted(10, 0, 0, 0));
  cover->raise();
  w.bar->clear();  // the text left out
  const auto report = checkOutline(w.window, {kEnded, kPassword, kSize}, QStringLiteral("faults"));
  EXPECT_FALSE(report.passed());
  EXPECT_TRUE(report.has(kEnded, OutlineFault::Missing)) << report.describe();
  EXPECT_TRUE(report.has(kPassword, OutlineFault::TooNarrow)) << report.describe();
  EXPECT_TRUE(report.has(kSize, OutlineFault::Covered)) << report.describe();
  // Each fault is told for its own text only.
  EXPECT_FALSE(report.has(kPassword, OutlineFault::Covered));
  EXPECT_FALSE(report.has(kSize, OutlineFault::TooNarrow));
  EXPECT_FALSE(report.has(kPassword, OutlineFault::OutsideWindow));
}

TEST(ScreenHarnessFaults, ATextBeyondTheWindowEdgeIsOutside)
{
  addFonts();
  TestWindow w(QStringLiteral("Interstate-Light"));
  w.window.move(100, 100);
  w.size->move(300, 106);  // 120 wide in a 360 wide window
  const auto report = checkOutline(w.window, {kSize}, QStringLiteral("outside"));
  EXPECT_TRUE(report.has(kSize, OutlineFault::OutsideWindow)) << report.describe();
}

TEST(ScreenHarnessReading, MisreadCharactersCountAgainstTheBestStretch)
{
  const struct {
    const char* wanted;
    const char* text;
    int misread;
  } cases[] = {
      {"Fernzugriff beendet", "x Fernzugriff beendet y", 0},
      {"Fernzugriff beendet", "Fernzugrift beendet", 1},
      {"Größe", "GroBe", 2},
      {"Größe", "", 5},
      {"", "anything", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(norvale::testing::misreadCharacters(QString::fromUtf8(c.wanted), QString::fromUtf8(c.text)), c.misread)
        << c.wanted << " in " << c.text;
  // One in ten: a 19-letter text may have one misread letter, a 5-letter none.
  EXPECT_TRUE(norvale::testing::holdsText(QStringLiteral("Fernzugrift beendet"), kEnded));
  EXPECT_FALSE(norvale::testing::holdsText(QStringLiteral("Fernzugrift beendat"), kEnded));
  EXPECT_FALSE(norvale::testing::holdsText(QStringLiteral("Grösse"), kSize));
}

TEST(ScreenHarnessReading, DarkBarsAreTurnedLightBeforeReading)
{
  QImage picture(60, 40, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) picture.setPixel(x, y, qRgb(57, 58, 66));
  picture.setPixel(30, 10, qRgb(234, 234, 234));  // light text on the bar
  const QImage prepared = norvale::testing::preparedForReading(picture);
  ASSERT_EQ(prepared.size(), QSize(180, 120));
  EXPECT_GT(qGray(prepared.pixel(10, 10)), 180);   // the bar, now light
  EXPECT_LT(qGray(prepared.pixel(91, 31)), 80);    // its text, now dark
  EXPECT_GT(qGray(prepared.pixel(10, 100)), 240);  // white stays white
}

// A stand-in for the desktop's opener, found first on PATH, that notes what
// it was asked to open.
struct FakeOpener {
  FakeOpener()
  {
    const std::string bin = norvale::testing::testFolder() + "/bin";
    ::mkdir(bin.c_str(), 0755);
    marker = norvale::testing::testFolder() + "/opened";
    const std::string script = bin + "/xdg-open";
    std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << marker << "'\n";
    ::chmod(script.c_str(), 0755);
    ::setenv("PATH", (bin + ":" + std::getenv("PATH")).c_str(), 1);
  }
  QString opened() const
  {
    QFile file(QString::fromStdString(marker));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
  std::string marker;
};

TEST(ScreenHarnessUrls, TheCaptureRecordsAddressesAndOpensNothing)
{
  FakeOpener opener;
  {
    norvale::testing::UrlCapture capture({QStringLiteral("mailto")});
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.norvale.de/faq?topic=3"))));
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl::fromLocalFile(QStringLiteral("/tmp/report.txt"))));
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:support@norvale.de"))));
    ASSERT_EQ(capture.urls().size(), 3);
    EXPECT_EQ(capture.urls()[0], QUrl(QStringLiteral("https://www.norvale.de/faq?topic=3")));
    EXPECT_EQ(capture.urls()[1], QUrl(QStringLiteral("file:///tmp/report.txt")));
    EXPECT_EQ(capture.urls()[2].scheme(), QStringLiteral("mailto"));
  }
  // Without the capture the same call reaches the opener: the check above
  // would have seen an opened address.
  EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.norvale.de/control"))));
  EXPECT_TRUE(QTest::qWaitFor([&] { return opener.opened().contains(QStringLiteral("/control")); }, 10000));
  EXPECT_FALSE(opener.opened().contains(QStringLiteral("faq")));
  EXPECT_FALSE(opener.opened().contains(QStringLiteral("report.txt")));
}

}  // namespace
