// The version switch view: its fixed width with wrapping texts, its
// indifference to the bus, and no connection left on the bus once it is
// gone.
#include "support/ClientWorld.h"

#include "presentation/UI/SwitchVersionView.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using namespace client::testing;
using namespace application;

TEST(SwitchVersionView, StaysThreeHundredFortyWideAndWrapsLongTexts)
{
  inProgram([] {
    ClientWorld world;
    SwitchVersionView view(*world.facade, world.bus);
    view.show();
    settle();
    EXPECT_EQ(view.width(), 340);
    auto* heading = child<QLabel>(view, "label_5");
    EXPECT_EQ(heading->text(), QStringLiteral("Die korrekte Version des norvale Kunden-Moduls wird vorbereitet ..."));
    EXPECT_EQ(child<QLabel>(view, "label_2")->text(), QStringLiteral("Bitte haben Sie ein wenig Geduld."));
    EXPECT_EQ(child<QLabel>(view, "label_6")->text(), QStringLiteral("Das Kunden-Modul bitte nicht schließen."));
    for (const char* name : {"label_5", "label_2", "label_6"})
      EXPECT_EQ(child<QLabel>(view, name)->font().pixelSize(), 14) << name;
    const int oneLine = heading->fontMetrics().height();
    heading->setText(heading->text().repeated(6));
    view.adjustSize();
    view.resize(1000, view.height());
    settle();
    EXPECT_EQ(view.width(), 340) << "whatever its texts";
    EXPECT_GT(heading->height(), 3 * oneLine) << "the long text wraps";
    EXPECT_TRUE(view.hide());
    EXPECT_FALSE(view.hide());
  });
}

TEST(SwitchVersionView, BusEventsChangeNothingAndItLeavesNoConnectionBehind)
{
  inProgram([] {
    ClientWorld world;
    const std::uint32_t before = world.bus.eventSignal().GetNumberConnectedSlots();
    {
      SwitchVersionView view(*world.facade, world.bus);
      view.show();
      settle();
      EXPECT_EQ(world.bus.eventSignal().GetNumberConnectedSlots(), before + 1);
      const QImage shown = view.grab().toImage();
      for (AppEventName name : {CLOSE_VIEW_EVENT, DONE_EVENT, SWITCH_PRODUCT_GENERATION, CONNECTION_ERROR,
                                CHANGE_WINDOW_SIZE_TO_BIGGEST, UI_HIDE_TO_TRAY})
        world.probe.post(name);
      EXPECT_TRUE(view.isVisible());
      EXPECT_EQ(view.grab().toImage(), shown);
    }
    EXPECT_EQ(world.bus.eventSignal().GetNumberConnectedSlots(), before);
    world.probe.post(DONE_EVENT);
  });
}

}  // namespace
