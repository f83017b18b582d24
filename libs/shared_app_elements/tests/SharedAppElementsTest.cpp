// The resource set "shared_app_elements" and its start and release hooks:
// what the set holds, that it is there before any hook runs, and that one
// release removes it whatever number of starts came before. Releases touch
// the whole process, so they run in forked children.
#include "Resources/SharedAppElements.h"

#include "remote_control/RemoteControlEnums.h"

#include "ResourceTesting.h"
#include "WidgetTesting.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QStringList>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using norvale::testing::ExpectedPicture;
using norvale::testing::inApplication;
using norvale::testing::resolves;
using norvale::testing::runInChild;
using norvale::testing::TestApplication;
using service::remote_control::MOUSE_SHAPE_NAME;

constexpr const char* kInfo = ":/shared_app_elements/res/label_info.png";
constexpr const char* kLight = ":/fonts/Interstate-Light2.ttf";
constexpr const char* kBold = ":/fonts/Interstate-Bold2.ttf";

std::string shapePicture(int shape)
{
  std::ostringstream name;
  name << ":/shared_app_elements/res/" << static_cast<MOUSE_SHAPE_NAME>(shape) << ".png";
  return name.str();
}

TEST(SharedAppElements, TheSetIsRegisteredWhenTheProgramIsLoaded)
{
  EXPECT_TRUE(resolves(kInfo));
  EXPECT_TRUE(resolves(kLight));
  EXPECT_TRUE(resolves(kBold));
}

TEST(SharedAppElements, OneReleaseUndoesAnyNumberOfStarts)
{
  const auto outcome = runInChild([] {
    int rc = 0;
    if (app_elements::InitializeSharedAppElements() != 1) rc |= 1;
    if (app_elements::InitializeSharedAppElements() != 1) rc |= 2;
    if (!resolves(kInfo)) rc |= 4;
    if (app_elements::ReleaseSharedAppElements() != 1) rc |= 8;
    if (resolves(kInfo) || resolves(kLight)) rc |= 16;
    // A start after the release brings the set back.
    app_elements::InitializeSharedAppElements();
    if (!resolves(kBold)) rc |= 32;
    ::_exit(rc);
  });
  ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.errors;
  EXPECT_EQ(WEXITSTATUS(outcome.status), 0);
}

TEST(SharedAppElements, DialogIconsAndPointerPictures)
{
  inApplication([](TestApplication&) {
    const ExpectedPicture icons[] = {
        {":/shared_app_elements/res/label_error.png", 64, 64, true},
        {":/shared_app_elements/res/label_warning.png", 64, 64, true},
        {":/shared_app_elements/res/label_question.png", 64, 64, true},
        {":/shared_app_elements/res/label_info.png", 64, 64, true},
        {":/shared_app_elements/res/label_security.png", 64, 64, true},
    };
    for (const auto& icon : icons) norvale::testing::expectPicture(icon);

    for (int shape = service::remote_control::NR_ARROW; shape < service::remote_control::NR_NONE; ++shape) {
      const std::string path = shapePicture(shape);
      norvale::testing::expectPicture({path.c_str(), 32, 32, true});
    }
    EXPECT_FALSE(resolves(shapePicture(service::remote_control::NR_NONE).c_str()));
  });
}

TEST(SharedAppElements, TheDialogIconsDifferFromEachOther)
{
  inApplication([](TestApplication&) {
    const char* names[] = {"error", "warning", "question", "info", "security"};
    QList<QImage> seen;
    for (const char* name : names) {
      const QImage image(QStringLiteral(":/shared_app_elements/res/label_%1.png").arg(QLatin1String(name)));
      EXPECT_FALSE(seen.contains(image)) << name;
      seen << image;
    }
  });
}

TEST(SharedAppElements, FontsCarryTheirFamilyAndTheGermanCharacters)
{
  inApplication([](TestApplication&) {
    const struct {
      const char* path;
      const char* family;
    } fonts[] = {{kLight, "Interstate-Light"}, {kBold, "Interstate-Bold"}};
    for (const auto& f : fonts) {
      SCOPED_TRACE(f.family);
      const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(f.path));
      ASSERT_GE(id, 0);
      EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{QString::fromUtf8(f.family)});
      QFont font(QString::fromUtf8(f.family));
      font.setPixelSize(14);
      const QFontInfo info(font);
      EXPECT_EQ(info.family(), QString::fromUtf8(f.family));
      EXPECT_TRUE(info.exactMatch());
      const QRawFont raw = QRawFont::fromFont(font);
      ASSERT_TRUE(raw.isValid());
      for (const QChar c : QStringLiteral("äöüÄÖÜß€")) EXPECT_TRUE(raw.supportsCharacter(c)) << int(c.unicode());
    }
    // The two are different cuts, not one font under two names.
    QFont light(QStringLiteral("Interstate-Light")), bold(QStringLiteral("Interstate-Bold"));
    light.setPixelSize(14);
    bold.setPixelSize(14);
    EXPECT_GT(QFontMetrics(bold).horizontalAdvance(QStringLiteral("Größe")),
              QFontMetrics(light).horizontalAdvance(QStringLiteral("Größe")));
  });
}

TEST(SharedAppElements, TheFontLicenceShipsWithTheFonts)
{
  QFile licence(QStringLiteral(":/fonts/LICENSE.txt"));
  ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
  const QByteArray text = licence.readAll();
  EXPECT_TRUE(text.contains("Bitstream Vera")) << text.left(200).toStdString();
  EXPECT_TRUE(text.contains("Permission is hereby granted"));
}

TEST(SharedAppElements, ArialResolvesToLiberationSans)
{
  inApplication([](TestApplication&) {
    QFont arial(QStringLiteral("Arial"));
    arial.setBold(true);
    EXPECT_EQ(QFontInfo(arial).family(), QStringLiteral("Liberation Sans"));
  });
}

}  // namespace
