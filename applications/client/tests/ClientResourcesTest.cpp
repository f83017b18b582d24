// The resource set "client" and, in a program that links all three sets,
// that each set is there before any start hook runs.
#include "ResourceTesting.h"
#include "WidgetTesting.h"

#include <gtest/gtest.h>

namespace {

using norvale::testing::ExpectedPicture;
using norvale::testing::inApplication;
using norvale::testing::resolves;
using norvale::testing::TestApplication;

TEST(ClientResources, AllThreeSetsResolveBeforeAnyHookRuns)
{
  EXPECT_TRUE(resolves(":/client/tray_icon_standard.png"));
  EXPECT_TRUE(resolves(":/shared/faces.ico"));
  EXPECT_TRUE(resolves(":/shared_app_elements/res/label_info.png"));
  EXPECT_TRUE(resolves(":/fonts/Interstate-Light2.ttf"));
}

TEST(ClientResources, TrayAndViewPicturesAtTheirSizes)
{
  inApplication([](TestApplication&) {
    const ExpectedPicture pictures[] = {
        {":/client/tray_icon_standard.png", 16, 16},
        {":/client/tray_icon_grau.png", 16, 16},
        {":/client/tray_icon_show.png", 16, 16},
        {":/client/tray_icon_show_recording.png", 16, 16},
        {":/client/tray_icon_controling_recording.png", 16, 16},
        {":/client/trayicon_16x16_achtung.png", 16, 16},
        {":/client/trayicon_16x16_haken.png", 16, 16},
        {":/client/trayicon_16x16_hand.png", 16, 16},
        {":/client/check_green.png", 20, 14},
        {":/client/info_hover.png", 17, 17, true},
        {":/client/remote_view_normal.png", 22, 22},
        {":/client/remote_view_hover.png", 22, 22},
        {":/client/remote_control_normal.png", 22, 22},
        {":/client/remote_control_hover.png", 22, 22},
    };
    for (const auto& picture : pictures) norvale::testing::expectPicture(picture);
    // The tray's states are told apart by their pictures.
    QList<QImage> seen;
    for (const auto& picture : pictures) {
      const QImage image(QString::fromUtf8(picture.path));
      EXPECT_FALSE(seen.contains(image)) << picture.path;
      seen << image;
    }
  });
}

}  // namespace
