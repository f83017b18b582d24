// The painting layer of the window node: the geometry pass, painting back
// to front into small images (pixel by pixel), and the invalid rectangles
// and region reports each event leaves on the painting collector.
#include "PaintTreeTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using service::testing::desktopPass;
using service::testing::PaintNode;
using service::testing::paintNode;
using service::testing::PaintRoot;
using service::testing::pixelAt;
using service::testing::SolidContent;
using service::testing::transparencyFilter;

constexpr std::uint32_t kBlack = 0x000000, kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kGreen = 0x00FF00;

// A 64 × 64 desktop filled black, linked to the collection.
struct Desk {
  explicit Desk(bool link = true) : desktop(paintNode(1, hx::Rect(0, 0, 64, 64), kBlack)), image(64, 64, false, 0x123456u)
  {
    if (link) desktop->ConnectPaintingEvents(paint.root);
  }
  void add(const SmartPtr<PaintNode>& child, SmartPtr<PaintNode> parent = {})
  {
    SmartPtr<PaintNode> p = parent ? parent : desktop;
    SmartPtr<PaintNode> c = child;
    p->OnAddChildEvent(c);
  }
  // A pass, then the whole image painted.
  void paintAll()
  {
    desktopPass(*desktop, true);
    image.SetClipping(hx::Region(image.GetBounds()));
    desktop->Paint(image, false);
  }
  // A pass, and what it and the events before it reported forgotten.
  void settle()
  {
    desktopPass(*desktop, true);
    takeInvalid();
    paint.collector.GetAndResetRegionChange();
  }
  hx::Region takeInvalid()
  {
    hx::Region region;
    paint.collector.GetAndResetContentChange(&region);
    return region;
  }
  PaintRoot paint;
  SmartPtr<PaintNode> desktop;
  hx::Bitmap image;
};

std::uint32_t blend(std::uint32_t colour, std::uint32_t old, unsigned t)
{
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t c = (colour >> shift) & 0xff, o = (old >> shift) & 0xff;
    out |= ((c * (255 - t) + o * t) >> 8) << shift;
  }
  return out;
}

bool contains(const hx::Region& region, const hx::Rect& rect) { return region.RectInRegion(rect) == 1; }

TEST(WindowNodePainting, TheLaterOfTwoOverlappingSiblingsLiesOnTopAndTheEarlierGetsNoPixelsThere)
{
  Desk desk;
  SmartPtr<PaintNode> back = paintNode(2, hx::Rect(0, 0, 40, 40), kRed, service::SHOW_SHAPE, 0);
  SmartPtr<PaintNode> front = paintNode(3, hx::Rect(20, 20, 60, 60), kBlue, service::SHOW_SHAPE, 1);
  desk.add(back);
  desk.add(front);
  desk.paintAll();
  EXPECT_EQ(pixelAt(desk.image, 10, 10), kRed);
  EXPECT_EQ(pixelAt(desk.image, 30, 30), kBlue);
  EXPECT_EQ(pixelAt(desk.image, 59, 59), kBlue);
  EXPECT_EQ(pixelAt(desk.image, 62, 2), kBlack);
  // The back window is clipped by the front one: its covered region holds the
  // overlap, so its fill never reached those pixels.
  EXPECT_TRUE(contains(back->paintingExport().coveredRegion(), hx::Rect(20, 20, 40, 40)));
  EXPECT_FALSE(front->paintingExport().coveredRegion().PointInRegion(hx::Point(10, 10)));
  // The desktop's own fill is clipped by both.
  EXPECT_TRUE(contains(desk.desktop->paintingExport().coveredRegion(), hx::Rect(0, 0, 40, 40)));
}

TEST(WindowNodePainting, ATransparentWindowIsBlendedOverTheWhiteOneBehindWhichItDoesNotClip)
{
  Desk desk;
  SmartPtr<PaintNode> white = paintNode(2, hx::Rect(0, 0, 64, 64), kWhite, service::SHOW_SHAPE, 0);
  SmartPtr<PaintNode> red = paintNode(3, hx::Rect(16, 16, 48, 48), kRed, service::SHOW_SHAPE, 1);
  red->m_properties.m_colorFilter = transparencyFilter(128);
  desk.add(white);
  desk.add(red);
  desk.paintAll();
  EXPECT_EQ(pixelAt(desk.image, 4, 4), kWhite);
  EXPECT_EQ(pixelAt(desk.image, 30, 30), blend(kRed, kWhite, 128));
  EXPECT_EQ(pixelAt(desk.image, 47, 47), blend(kRed, kWhite, 128));
  EXPECT_EQ(pixelAt(desk.image, 48, 48), kWhite);
  EXPECT_FALSE(white->paintingExport().coveredRegion().PointInRegion(hx::Point(30, 30)))
      << "a transparent window covers nothing";
}

TEST(WindowNodePainting, AShapeWindowIsFilledAndItsContentLeftUnpainted)
{
  struct Case {
    service::SHOW_STATE state;
    std::uint32_t expected;
    int paints;
  };
  for (const Case& c : {Case{service::SHOW_SHAPE, kGreen, 0}, Case{service::SHOW_CONTENT, kBlue, 1}}) {
    SCOPED_TRACE(c.state);
    Desk desk;
    SmartPtr<PaintNode> window = paintNode(2, hx::Rect(8, 8, 24, 24), kGreen, c.state);
    desk.add(window);
    SmartPtr<SolidContent> solid(new SolidContent(kBlue));
    SmartPtr<service::WindowContentRMI> content(solid.get());
    window->OnSetContentEvent(content);
    desk.paintAll();
    EXPECT_EQ(pixelAt(desk.image, 12, 12), c.expected);
    EXPECT_EQ(solid->paints.load(), c.paints);
    EXPECT_EQ(pixelAt(desk.image, 30, 30), kBlack);
  }
}

TEST(WindowNodePainting, AHiddenNodeAndItsSubtreeAreNotPaintedAtTheNextPass)
{
  Desk desk;
  SmartPtr<PaintNode> parent = paintNode(2, hx::Rect(0, 0, 32, 32), kRed);
  SmartPtr<PaintNode> child = paintNode(3, hx::Rect(4, 4, 12, 12), kBlue);
  desk.add(parent);
  desk.add(child, parent);
  desk.paintAll();
  ASSERT_EQ(pixelAt(desk.image, 6, 6), kBlue);
  desk.takeInvalid();
  parent->OnSetShowStateEvent(service::HIDDEN);
  EXPECT_TRUE(contains(desk.takeInvalid(), hx::Rect(0, 0, 32, 32))) << "the old box is invalid at once";
  EXPECT_EQ(desk.paint.collector.GetAndResetRegionChange(), 1u);
  desk.image.FillRect(desk.image.GetBounds(), hx::RGBQUAD(kWhite));
  desk.paintAll();
  EXPECT_EQ(pixelAt(desk.image, 6, 6), kBlack);
  EXPECT_EQ(pixelAt(desk.image, 20, 20), kBlack);
  EXPECT_FALSE(child->isPainted());
}

TEST(WindowNodePainting, TheCoveredRegionGrowsByOneRectanglePerOpaqueWindowWithoutContent)
{
  Desk desk;
  // An L-shaped window gives only its largest inner rectangle.
  hx::Region ell(hx::Rect(0, 0, 30, 10));
  ell.AssignUnion(hx::Region(hx::Rect(0, 10, 10, 30)));
  SmartPtr<PaintNode> shaped = paintNode(2, hx::Rect(0, 0, 1, 1), kRed, service::SHOW_SHAPE, 0);
  shaped->m_properties.m_windowRegion = ell;
  SmartPtr<PaintNode> square = paintNode(3, hx::Rect(40, 40, 50, 50), kRed, service::SHOW_SHAPE, 1);
  SmartPtr<PaintNode> glass = paintNode(4, hx::Rect(40, 0, 60, 20), kRed, service::SHOW_SHAPE, 2);
  glass->m_properties.m_colorFilter = transparencyFilter(64);
  SmartPtr<PaintNode> hidden = paintNode(5, hx::Rect(0, 50, 10, 60), kRed, service::HIDDEN, 3);
  for (const auto& node : {shaped, square, glass, hidden}) desk.add(node);
  desk.paintAll();
  hx::Region expected(ell.GetLargestIncludedRect());
  expected.AssignUnion(hx::Region(hx::Rect(40, 40, 50, 50)));
  EXPECT_TRUE(desk.desktop->paintingExport().coveredRegion().equals(expected));
}

TEST(WindowNodePainting, EveryPositionCountsFromThePassOriginNotFromTheParentsCorner)
{
  Desk desk;
  SmartPtr<PaintNode> parent = paintNode(2, hx::Rect(0, 0, 40, 40), kBlue);
  parent->m_properties.m_position = hx::Point(20, 0);
  SmartPtr<PaintNode> child = paintNode(3, hx::Rect(0, 0, 4, 4), kRed);
  child->m_properties.m_position = hx::Point(5, 5);
  desk.add(parent);
  desk.add(child, parent);
  desk.paintAll();
  EXPECT_EQ(parent->paintingExport().position(), hx::Point(20, 0));
  EXPECT_EQ(child->paintingExport().position(), hx::Point(5, 5));
  // Outside its parent's window, the child is clipped away.
  EXPECT_NE(pixelAt(desk.image, 6, 6), kRed);
  EXPECT_EQ(pixelAt(desk.image, 26, 6), kBlue);
}

TEST(WindowNodePainting, AMoveInvalidatesTheOldAndTheNewBox)
{
  Desk desk;
  SmartPtr<PaintNode> window = paintNode(2, hx::Rect(0, 0, 20, 20), kRed);
  window->m_properties.m_position = hx::Point(5, 5);
  desk.add(window);
  desk.settle();
  hx::Point to(15, 5);
  window->OnMoveEvent(to);
  hx::Region expected(hx::Rect(5, 5, 25, 25));
  expected.AssignUnion(hx::Region(hx::Rect(15, 5, 35, 25)));
  EXPECT_TRUE(desk.takeInvalid().equals(expected));
  EXPECT_EQ(desk.paint.collector.GetAndResetRegionChange(), 1u);
}

TEST(WindowNodePainting, AFirstShowInvalidatesTheWholeRegionAtThePass)
{
  Desk desk;
  SmartPtr<PaintNode> parent = paintNode(2, hx::Rect(0, 0, 30, 30), kBlue, service::HIDDEN);
  SmartPtr<PaintNode> window = paintNode(3, hx::Rect(3, 3, 9, 9), kRed);
  window->m_properties.m_position = hx::Point(10, 0);
  desk.add(parent);
  desk.add(window, parent);
  desktopPass(*desk.desktop, true);
  desk.takeInvalid();
  // Shown without an event: the parent counts as painted before, and only
  // the child starts to export at this pass.
  parent->m_properties.m_showState = service::SHOW_SHAPE;
  desktopPass(*desk.desktop, true);
  const hx::Region shown = desk.takeInvalid();
  EXPECT_TRUE(shown.equals(hx::Region(hx::Rect(13, 3, 19, 9)))) << shown.GetRgnBox();
  desktopPass(*desk.desktop, true);
  EXPECT_EQ(desk.paint.collector.contentChangeCount(), 0u) << "painted before: nothing new";
  EXPECT_EQ(desk.takeInvalid().NumRects(), 0);
}

TEST(WindowNodePainting, ARemovalByAnUnknownIdChangesAndReportsNothing)
{
  Desk desk;
  desk.add(paintNode(2, hx::Rect(0, 0, 8, 8), kRed));
  desk.settle();
  unsigned int unknown = 99;
  desk.desktop->OnRemoveChildEvent(unknown);
  EXPECT_EQ(desk.desktop->children().size(), 1u);
  EXPECT_EQ(desk.paint.collector.contentChangeCount(), 0u);
  EXPECT_EQ(desk.paint.collector.regionChangeCount(), 0u);
  unsigned int known = 2;
  desk.desktop->OnRemoveChildEvent(known);
  EXPECT_TRUE(desk.desktop->children().empty());
  EXPECT_TRUE(contains(desk.takeInvalid(), hx::Rect(0, 0, 8, 8)));
  EXPECT_EQ(desk.paint.collector.GetAndResetRegionChange(), 1u);
}

TEST(WindowNodePainting, ColourFilterAndFillColourAreAppliedHereAndInvalidateTheBox)
{
  Desk desk;
  SmartPtr<PaintNode> window = paintNode(2, hx::Rect(0, 0, 8, 8), kRed);
  window->m_properties.m_position = hx::Point(16, 16);
  desk.add(window);
  desk.settle();

  unsigned int colour = kGreen;
  window->OnSetFillColorEvent(colour);
  EXPECT_EQ(window->m_properties.m_fillColor, kGreen);
  EXPECT_TRUE(desk.takeInvalid().equals(hx::Region(hx::Rect(16, 16, 24, 24))));
  EXPECT_EQ(desk.paint.collector.GetAndResetRegionChange(), 0u) << "a fill colour moves nothing";

  auto glass = transparencyFilter(100);
  window->OnSetColorFilterEvent(glass);
  EXPECT_TRUE(window->isTransparent());
  EXPECT_TRUE(desk.takeInvalid().equals(hx::Region(hx::Rect(16, 16, 24, 24))));
  EXPECT_EQ(desk.paint.collector.GetAndResetRegionChange(), 1u) << "transparency changes what is covered";

  auto same = transparencyFilter(100);
  window->OnSetColorFilterEvent(same);
  EXPECT_EQ(desk.paint.collector.contentChangeCount(), 0u);
  EXPECT_EQ(desk.paint.collector.regionChangeCount(), 0u);
}

TEST(WindowNodePainting, AnUnlinkedNodeOnlyChangesItself)
{
  Desk desk(false);
  SmartPtr<PaintNode> window = paintNode(2, hx::Rect(0, 0, 8, 8), kRed);
  desk.add(window);
  unsigned int colour = kBlue;
  window->OnSetFillColorEvent(colour);
  hx::Point to(4, 4);
  window->OnMoveEvent(to);
  window->OnSetShowStateEvent(service::SHOW_CONTENT);
  EXPECT_EQ(window->m_properties.m_fillColor, kBlue);
  EXPECT_EQ(window->m_properties.m_position, hx::Point(4, 4));
  EXPECT_EQ(window->m_properties.m_showState, service::SHOW_CONTENT);
  EXPECT_EQ(desk.paint.collector.contentChangeCount(), 0u);
  EXPECT_EQ(desk.paint.collector.regionChangeCount(), 0u);
}

}  // namespace
