// The summary window over the real configuration, with its end screen on a
// bus of its own: the bar's moment from one timestamp in local time, the
// company's colours and name, the geometry under the given name saved
// before the end screen closes, help, and two windows on two buses.
#include "support/ClientWorld.h"
#include "support/SummaryValues.h"

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/EndScreenView.h"
#include "presentation/UI/SingleEndView.h"
#include "presentation/UI/WebLinks.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ctime>

namespace {

using namespace client::testing;
using namespace application;

const QColor kDark(0x39, 0x3a, 0x42);

// Central European time without daylight saving, so that local time is an
// hour ahead of UTC.
void centralEuropeanTime()
{
  ::setenv("TZ", "CET-1", 1);
  ::tzset();
}

struct Summary {
  Summary(ClientWorld& world, const SmartPtr<dm::InquiryAbstractValue>& summary,
          const std::string& geometry = "ClientMainView", std::function<void()> onClose = nullptr)
      : window(new SingleEndView(*world.facade, ownBus, summary, geometry, [this, onClose] {
          ++callbacks;
          if (onClose) onClose();
        }))
  {
    window->show();
    settle();
  }
  ~Summary() { delete window.data(); }
  template <class W>
  W* get(const char* name)
  {
    return child<W>(*window, name);
  }
  QString bar() { return get<QLabel>("labelInformation")->text(); }
  application::EventBus ownBus{50};
  int callbacks = 0;
  QPointer<SingleEndView> window;
};

TEST(SingleEndView, TheBarShowsOneMomentTheSessionsEndOrElseTheCreation)
{
  inProgram([] {
    centralEuropeanTime();
    ClientWorld world;
    // Created at 23:50 and ended at 00:10 local time, the next day.
    SmartPtr<dm::InquiryAbstractValue> summary = fullSummary();
    summary->creationTime = dm::DateTime(1394059800, 0);        // 2014-03-05T22:50:00Z
    summary->lastSessionEndTime = dm::DateTime(1394061000, 0);  // 2014-03-05T23:10:00Z
    {
      Summary s(world, summary);
      EXPECT_EQ(s.bar(), QStringLiteral("Zusammenfassung vom 06.03.2014 00:10")) << "the end's day with its time";
    }
    summary->lastSessionEndTime = dm::DateTime();
    Summary s(world, summary);
    EXPECT_EQ(s.bar(), QStringLiteral("Zusammenfassung vom 05.03.2014 23:50")) << "no session: the creation";
  });
}

TEST(SingleEndView, AFixedWindowWhoseRowsStayWholeWithProductLineAndVersion)
{
  inProgram([] {
    ClientWorld world;
    Summary s(world, fullSummary());
    EXPECT_EQ(s.window->size(), QSize(340, 580));
    EXPECT_EQ(s.window->minimumSize(), QSize(340, 580));
    EXPECT_EQ(s.window->maximumSize(), QSize(340, 580));
    EXPECT_EQ(s.window->windowTitle(), QStringLiteral("norvale 15.0 Kunden-Modul"));
    EXPECT_FALSE(s.window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(s.window->testAttribute(Qt::WA_MacAlwaysShowToolWindow));
    EXPECT_EQ(s.get<QWidget>("HeaderFrame")->height(), 52);
    EXPECT_EQ(s.get<QWidget>("widgetCurrentEvents")->height(), 42);
    EXPECT_EQ(s.get<QWidget>("FooterFrame")->height(), 20);
    EXPECT_EQ(s.get<QWidget>("FooterFrame")->geometry().bottom(), 579) << "the footer inside the window";
    EXPECT_EQ(s.window->findChild<EndScreenView*>()->height(), 466);
    EXPECT_EQ(s.get<QLabel>("labelProductName")->text(), QStringLiteral("norvale Support 15.0"));
    EXPECT_EQ(s.get<QLabel>("labelVersion")->text(), QStringLiteral("15.0.3.7"));
    EXPECT_EQ(s.get<QLabel>("labelCompanyName")->text(), QStringLiteral("Acme € GmbH"));
    EXPECT_EQ(s.get<Label_w_Gravatar>("labelCompanyLogo")->currentUsedEmailAddress(), QStringLiteral("0123456789"));
    EXPECT_EQ(s.window->findChild<Label_w_Gravatar*>(QStringLiteral("labelSupporterGravatar"))->currentUsedEmailAddress(),
              QStringLiteral("acme#anna@acme.example"));
    EXPECT_EQ(s.get<QLabel>("labelInformation")->font().pixelSize(), 14);
    EXPECT_EQ(s.get<QLabel>("labelCompanyName")->font().pixelSize(), 16);
  });
}

TEST(SingleEndView, TheSummarysColoursOrTheDefaultsAndThePictureForAnEmptyName)
{
  const struct {
    const char* background;
    const char* text;
    QColor header;
    QColor label;
  } rows[] = {{"#102030", "#ffcc00", QColor(0x10, 0x20, 0x30), QColor(0xff, 0xcc, 0x00)},
              {"#ffffff", "#ffffff", kDark, QColor(0xea, 0xea, 0xea)},
              {"", "", kDark, QColor(0xea, 0xea, 0xea)},
              {"#102030", "#102031", QColor(0x10, 0x20, 0x30), QColor(0x10, 0x20, 0x31)}};
  inProgram([&] {
    ClientWorld world;
    for (const auto& row : rows) {
      SCOPED_TRACE(row.background);
      SmartPtr<dm::InquiryAbstractValue> summary = fullSummary();
      summary->clientModulColor = row.background;
      summary->clientModulTextColor = row.text;
      summary->companyName = "";
      Summary s(world, summary);
      EXPECT_EQ(pixelOf(*s.window, QPoint(4, 4)), row.header);
      EXPECT_EQ(pixelOf(*s.window, QPoint(4, 576)), row.header);
      EXPECT_TRUE(paints(*s.get<QLabel>("labelVersion"), row.label, 6));
      auto* name = s.get<ElidedLabel>("labelCompanyName");
      EXPECT_TRUE(name->text().isEmpty());
      EXPECT_FALSE(name->pixmap().isNull());
    }
  });
}

TEST(SingleEndView, ACloseSavesTheGeometryUnderItsNameBeforeTheEndScreenConfirms)
{
  for (const std::string name : {"ClientMainView", "ClientSingleEndView"}) {
    inProgram([&] {
      ClientWorld world;
      bool savedFirst = false;
      Summary s(world, fullSummary(), name, [&] { savedFirst = world.config->hasGeometry(name); });
      s.window->move(90, 70);
      settle();
      s.window->close();
      EXPECT_EQ(s.callbacks, 1);
      EXPECT_TRUE(savedFirst);
      settle();
      EXPECT_FALSE(s.window) << "it deletes itself";
      EXPECT_EQ(s.callbacks, 1);
      EXPECT_FALSE(world.config->hasGeometry(name == "ClientMainView" ? "ClientSingleEndView" : "ClientMainView"));
      Summary again(world, fullSummary(), name);
      EXPECT_LE((again.window->pos() - QPoint(90, 70)).manhattanLength(), 6) << "opens where it was kept";
    });
  }
}

TEST(SingleEndView, HelpOpensTheManual)
{
  inProgram([] {
    ClientWorld world;
    world.server->jumpLinkBase = sl::Url("https://portal.norvale.test:8443/jump");
    Summary s(world, fullSummary());
    norvale::testing::UrlCapture capture;
    QTest::mouseClick(s.get<QPushButton>("pushButtonHelp"), Qt::LeftButton);
    settle();
    EXPECT_EQ(capture.urls(), QList<QUrl>{createJumplink(tools::manual, world.services)});
  });
}

TEST(SingleEndView, TwoWindowsOnTwoBusesStayApart)
{
  inProgram([] {
    ClientWorld world;
    Summary first(world, fullSummary(), "ClientSingleEndView");
    Summary second(world, fullSummary(), "ClientSingleEndView");
    first.window->close();
    settle();
    EXPECT_FALSE(first.window);
    EXPECT_EQ(first.callbacks, 1);
    ASSERT_TRUE(second.window);
    EXPECT_TRUE(second.window->isVisible());
    EXPECT_EQ(second.callbacks, 0);
    EXPECT_EQ(world.probe.count(CLOSE_VIEW_EVENT), 0) << "nothing reaches the test's bus";
  });
}

}  // namespace
