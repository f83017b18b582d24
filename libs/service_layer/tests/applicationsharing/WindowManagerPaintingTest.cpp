// The painting layer of the window manager: the composition image and its
// replacement, the flush on the main thread every three ticks with what it
// announces, pausing, painting into a caller's image, the cursor's
// rectangles, refused desktop sizes and the end with a flush still queued.
#include "PaintManagerTesting.h"
#include "PaintReference.h"

#include "support/LogCapture.h"
#include "unix/MouseCursorBitmap.h"


#include <gtest/gtest.h>

#include <functional>

namespace {

using service::testing::composeWithQPainter;
using service::testing::differences;
using service::testing::PaintManager;
using service::testing::PaintManagerTest;
using service::testing::PaintNode;
using service::testing::paintNode;
using service::testing::pixelAt;

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00;
class WindowManagerPaintingTest : public PaintManagerTest {};

constexpr const char* kInvalid = "NorvaleInvalidDesktop";

bool sameRegion(const hx::Region& region, const hx::Rect& rect) { return region.equals(hx::Region(rect)); }


TEST_F(WindowManagerPaintingTest, SelectingNoDesktopClearsTheImageAnnouncesItWholeAtOnceAndStopsTheTimer)
{
  addDesktop("A", hx::Rect(0, 0, 64, 48), 0x336699);
  select("A");
  ASSERT_NE(manager->paintTimerId(), hx::time::LayerTimer::INVALID_HANDLE);
  flush();
  ASSERT_FALSE(receiver.regions.empty());
  receiver.regions.clear();
  timer->freely([this] { select(kInvalid); });
  ASSERT_EQ(receiver.regions.size(), 1u) << "announced from the event itself";
  EXPECT_TRUE(sameRegion(receiver.regions[0], hx::Rect(0, 0, 64, 48)));
  EXPECT_EQ(manager->paintTimerId(), hx::time::LayerTimer::INVALID_HANDLE);
  SmartPtr<hx::Bitmap> image = manager->GetBitmap();
  EXPECT_EQ(pixelAt(*image, 0, 0), 0x336699u);
  EXPECT_EQ(pixelAt(*image, 63, 47), 0x336699u);
  flush();
  EXPECT_EQ(receiver.regions.size(), 1u) << "no flush without a timer";
}

TEST_F(WindowManagerPaintingTest, OnlyADesktopOfAnotherSizeGetsANewImageAndOneReplaceEvent)
{
  const SmartPtr<hx::Bitmap> first = manager->GetBitmap();
  ASSERT_EQ(first->GetSize(), hx::Point(800, 600));
  addDesktop("Same", hx::Rect(0, 0, 800, 600), 0);
  select("Same");
  EXPECT_TRUE(receiver.replaced.empty());
  EXPECT_EQ(manager->GetBitmap().get(), first.get());
  addDesktop("Small", hx::Rect(0, 0, 64, 48), 0);
  select("Small");
  ASSERT_EQ(receiver.replaced.size(), 1u);
  EXPECT_EQ(receiver.replaced[0], hx::Rect(0, 0, 64, 48));
  EXPECT_EQ(manager->GetBitmap()->GetSize(), hx::Point(64, 48));
  EXPECT_EQ(receiver.images[0].get(), manager->GetBitmap().get());
}

TEST_F(WindowManagerPaintingTest, AChangeIsAnnouncedWidenedToWholeCellsAndClippedToTheImage)
{
  struct Case {
    hx::Point at;
    hx::Rect announced;
  };
  for (const Case& c : {Case{hx::Point(17, 3), hx::Rect(16, 0, 32, 16)}, Case{hx::Point(65, 35), hx::Rect(64, 32, 70, 40)}}) {
    SCOPED_TRACE(c.at);
    SmartPtr<PaintNode> desktop = addDesktop("D" + std::to_string(c.at.x), hx::Rect(0, 0, 70, 40), 0);
    SmartPtr<PaintNode> dot = paintNode(7, hx::Rect(0, 0, 1, 1), kRed);
    dot->m_properties.m_position = c.at;
    addChild(desktop, dot);
    select("D" + std::to_string(c.at.x));
    flush();
    receiver.regions.clear();
    unsigned int colour = kBlue;
    dot->OnSetFillColorEvent(colour);
    flush();
    ASSERT_EQ(receiver.regions.size(), 1u);
    EXPECT_TRUE(sameRegion(receiver.regions[0], c.announced));
    EXPECT_EQ(pixelAt(*manager->GetBitmap(), c.at.x, c.at.y), kBlue);
  }
}

TEST_F(WindowManagerPaintingTest, WhilePausedNothingIsPaintedAndTheFlushAfterResumingPaintsWhatChanged)
{
  SmartPtr<PaintNode> window = oneWindow(hx::Rect(0, 0, 64, 64), hx::Rect(40, 40, 48, 48));
  flush();
  receiver.regions.clear();
  manager->PausePaint(true);
  EXPECT_TRUE(manager->IsPaintPausing());
  unsigned int colour = kGreen;
  window->OnSetFillColorEvent(colour);
  flush();
  flush();
  EXPECT_TRUE(receiver.regions.empty());
  EXPECT_EQ(pixelAt(*manager->GetBitmap(), 41, 41), kRed);
  manager->PausePaint(false);
  flush();
  ASSERT_EQ(receiver.regions.size(), 1u);
  EXPECT_TRUE(sameRegion(receiver.regions[0], hx::Rect(32, 32, 48, 48)));
  EXPECT_EQ(pixelAt(*manager->GetBitmap(), 41, 41), kGreen);
}

TEST_F(WindowManagerPaintingTest, AFlushStillQueuedIsNotQueuedASecondTime)
{
  SmartPtr<PaintNode> window = oneWindow(hx::Rect(0, 0, 64, 64), hx::Rect(0, 0, 8, 8));
  flush();
  const std::uint32_t runs = manager->flushRuns();
  const std::size_t announced = receiver.regions.size();
  unsigned int colour = kBlue;
  window->OnSetFillColorEvent(colour);
  timer->tick(3);
  EXPECT_EQ(manager->flushPending()->getTicks(), 1);
  timer->tick(6);
  EXPECT_EQ(manager->flushPending()->getTicks(), 1);
  drain();
  EXPECT_EQ(manager->flushPending()->getTicks(), 0);
  EXPECT_EQ(manager->flushRuns(), runs + 1);
  EXPECT_EQ(receiver.regions.size(), announced + 1);
}

TEST_F(WindowManagerPaintingTest, WithoutAReceiverNoFlushIsPostedAndTheFirstAfterConnectingPaintsWhatGathered)
{
  manager->GetInvalidRegionEvent().disconnect(&receiver);
  SmartPtr<PaintNode> window = oneWindow(hx::Rect(0, 0, 64, 64), hx::Rect(0, 0, 8, 8));
  timer->tick(9);
  EXPECT_EQ(manager->flushPending()->getTicks(), 0);
  drain();
  EXPECT_EQ(manager->paintFlushes(), 0u);
  listen();
  flush();
  ASSERT_EQ(receiver.regions.size(), 1u);
  EXPECT_TRUE(sameRegion(receiver.regions[0], hx::Rect(0, 0, 64, 64)));
  EXPECT_EQ(pixelAt(*manager->GetBitmap(), 3, 3), kRed);
}

TEST_F(WindowManagerPaintingTest, PaintIntoACallersImageDropsThePendingChanges)
{
  SmartPtr<PaintNode> window = oneWindow(hx::Rect(0, 0, 32, 32), hx::Rect(0, 0, 8, 8));
  flush();
  receiver.regions.clear();
  unsigned int colour = kBlue;
  window->OnSetFillColorEvent(colour);
  hx::Bitmap target(32, 32, false, 0x777777u);
  manager->Paint(target, 0);
  EXPECT_EQ(pixelAt(target, 2, 2), kBlue);
  EXPECT_EQ(pixelAt(target, 20, 20), 0u) << "the desktop's fill";
  flush();
  EXPECT_TRUE(receiver.regions.empty());
  EXPECT_EQ(pixelAt(*manager->GetBitmap(), 2, 2), kRed) << "the composition image was not repainted";
}

TEST_F(WindowManagerPaintingTest, PaintWithoutADesktopFillsTheCallersImageWithItsBackground)
{
  hx::Bitmap target(16, 16, false, 0x111111u);
  target.m_background = hx::RGBQUAD(0xABCDEFu);
  target.SetClipping(hx::Region(hx::Rect(0, 0, 4, 4)));
  manager->Paint(target, 0);
  EXPECT_EQ(pixelAt(target, 0, 0), 0xABCDEFu);
  EXPECT_EQ(pixelAt(target, 15, 15), 0xABCDEFu);
}

TEST_F(WindowManagerPaintingTest, TheBackgroundIsTheMostFrequentColourOrTheDesktopsNumber)
{
  SmartPtr<PaintNode> picture = addDesktop("Picture", hx::Rect(0, 0, 32, 32), 0x445566, true);
  addChild(picture, paintNode(2, hx::Rect(0, 0, 40, 28), 0x102030));
  addChild(picture, paintNode(3, hx::Rect(0, 28, 40, 32), kRed, service::SHOW_SHAPE, 1));
  select("Picture");
  flush();
  // A new size makes a new image, painted from the tree as it stands.
  hx::Region wider(hx::Rect(0, 0, 40, 32));
  picture->OnSetRegionEvent(wider);
  flush();
  ASSERT_EQ(manager->GetBitmap()->GetSize(), hx::Point(40, 32));
  EXPECT_EQ(static_cast<std::uint32_t>(manager->GetBitmap()->m_background) & 0xFFFFFFu, 0x102030u);
  addDesktop("Number", hx::Rect(0, 0, 40, 32), 0x445566, false);
  select("Number");
  EXPECT_EQ(static_cast<std::uint32_t>(manager->GetBitmap()->m_background), 0x445566u);
}

TEST_F(WindowManagerPaintingTest, TheCursorAddsItsOldAndNewRectanglesOnlyWhenItChanged)
{
  addDesktop("A", hx::Rect(0, 0, 200, 200), 0);
  select("A");
  flush();
  service::MouseCursorBitmap* cursor = service::MouseCursorBitmap::GetDynamicSingletonPtr();
  manager->paintingCollector().Reset();
  service::remote_control::MouseAction action;
  action.mPos = hx::Point(50, 60);
  action.mShape = service::remote_control::NR_ARROW;
  manager->OnPaintMouse(action);
  hx::Region expected(cursor->CalcMouseRect(hx::Point(0, 0), service::remote_control::NR_NONE));
  expected.AssignUnion(hx::Region(cursor->CalcMouseRect(hx::Point(50, 60), service::remote_control::NR_ARROW)));
  hx::Region gathered;
  EXPECT_EQ(manager->paintingCollector().GetAndResetContentChange(&gathered), 2u);
  EXPECT_TRUE(gathered.equals(expected));
  manager->OnPaintMouse(action);
  EXPECT_EQ(manager->paintingCollector().contentChangeCount(), 0u);
  EXPECT_EQ(manager->cursorPosition(), hx::Point(50, 60));
}

TEST_F(WindowManagerPaintingTest, AnOversizedDesktopIsLoggedOnceAndComposedAsAnEmptyOne)
{
  struct Case {
    hx::Rect box;
  };
  for (const Case& c : {Case{hx::Rect(0, 0, 20000, 10)}, Case{hx::Rect(0, 0, 16000, 16000)},
                        Case{hx::Rect(-2000000000, 0, 2000000000, 10)}}) {
    SCOPED_TRACE(c.box);
    norvale::testing::LogCapture log;
    SmartPtr<PaintNode> desktop = addDesktop("Huge", c.box, 0);
    select("Huge");
    EXPECT_EQ(manager->GetBitmap()->GetSize(), hx::Point(800, 600));
    hx::Region again(c.box);
    desktop->OnSetRegionEvent(again);
    flush();
    EXPECT_EQ(manager->GetBitmap()->GetSize(), hx::Point(800, 600));
    EXPECT_EQ(log.linesWith("too large").size(), 1u);
    end();
    manager = SmartPtr<PaintManager>(new PaintManager(std::string("urpWndMngr")));
    listen();
    manager->GetReplaceBitmapEvent().connect(&receiver, &service::testing::PaintReceiver::bitmap);
  }
}

TEST_F(WindowManagerPaintingTest, ADesktopWithAnEmptyRegionGetsANewDefaultImageAtEveryConfiguration)
{
  SmartPtr<PaintNode> desktop = addDesktop("Empty", hx::Rect(), 0);
  select("Empty");
  ASSERT_EQ(receiver.replaced.size(), 1u);
  EXPECT_EQ(receiver.replaced[0], hx::Rect(0, 0, 800, 600));
  hx::Region none;
  desktop->OnSetRegionEvent(none);
  flush();
  EXPECT_EQ(receiver.replaced.size(), 2u);
  EXPECT_NE(receiver.images[0].get(), receiver.images[1].get());
}

TEST_F(WindowManagerPaintingTest, AfterASeriesOfChangesTheImageEqualsTheTreeComposedWithQPainter)
{
  SmartPtr<PaintNode> desktop = addDesktop("A", hx::Rect(0, 0, 96, 64), 0);
  desktop->m_properties.m_fillColor = 0x202020;
  SmartPtr<PaintNode> back = paintNode(2, hx::Rect(0, 0, 50, 40), 0xC0C0C0, service::SHOW_SHAPE, 0);
  SmartPtr<PaintNode> middle = paintNode(3, hx::Rect(30, 10, 80, 60), kBlue, service::SHOW_SHAPE, 1);
  SmartPtr<PaintNode> inner = paintNode(4, hx::Rect(5, 5, 20, 20), kGreen, service::SHOW_SHAPE, 0);
  SmartPtr<PaintNode> glass = paintNode(5, hx::Rect(20, 20, 70, 50), kRed, service::SHOW_SHAPE, 2);
  glass->m_properties.m_colorFilter = service::testing::transparencyFilter(96);
  addChild(desktop, back);
  addChild(desktop, middle);
  addChild(back, inner);
  select("A");
  flush();
  const auto step = [this](const std::function<void()>& change) {
    change();
    flush();
  };
  step([&] { addChild(desktop, glass); });
  step([&] {
    hx::Point to(8, 4);
    middle->OnMoveEvent(to);
  });
  step([&] {
    unsigned int colour = 0xFFAA00;
    back->OnSetFillColorEvent(colour);
  });
  step([&] {
    unsigned int id = 2;
    int level = 3;
    desktop->OnSetZOrderEvent(id, level);
  });
  step([&] {
    // Inside its parent: a child's opaque rectangle hides what lies behind
    // it also where the parent clips the child itself.
    hx::Region shape(hx::Rect(10, 20, 40, 38));
    inner->OnSetRegionEvent(shape);
  });
  step([&] { middle->OnSetShowStateEvent(service::HIDDEN); });
  step([&] { middle->OnSetShowStateEvent(service::SHOW_SHAPE); });
  step([&] {
    auto clear = service::testing::transparencyFilter(0);
    glass->OnSetColorFilterEvent(clear);
  });
  step([&] {
    auto again = service::testing::transparencyFilter(160);
    glass->OnSetColorFilterEvent(again);
  });
  step([&] {
    unsigned int id = 3;
    desktop->OnRemoveChildEvent(id);
  });

  QImage reference(96, 64, QImage::Format_RGB32);
  reference.fill(Qt::black);
  {
    QPainter painter(&reference);
    composeWithQPainter(painter, *desktop, QRegion(0, 0, 96, 64));
  }
  // Blending rounds differently by a step or two; opaque pixels are exact.
  EXPECT_EQ(differences(*manager->GetBitmap(), reference, 2), 0);
  EXPECT_EQ(pixelAt(*manager->GetBitmap(), 90, 2), 0x202020u);
}

// A content that hides what lies behind its window's largest inner
// rectangle, as an opaque bitmap content does.
class OpaqueContent : public service::testing::SolidContent {
public:
  using SolidContent::SolidContent;
  void UpdatePaintingRegion(const hx::Point& position, const hx::Region& window, hx::Region& covered,
                            const hx::Region& screen, unsigned int fillColor,
                            const service::applicationsharing::ColorFilterUrpAdapter& filter, bool visible) override
  {
    SolidContent::UpdatePaintingRegion(position, window, covered, screen, fillColor, filter, visible);
    hx::Region placed(window.GetLargestIncludedRect());
    placed.OffsetRgn(position);
    if (visible) covered.AssignUnion(placed);
  }
};

TEST_F(WindowManagerPaintingTest, WindowsReachingOutOfTheirParentHideNothingThereAndAMoveBehindLeavesNoStalePixels)
{
  constexpr std::uint32_t kDesk = 0x202020, kWhite = 0xFFFFFF, kYellow = 0xFFFF00;
  SmartPtr<PaintNode> desktop = addDesktop("A", hx::Rect(0, 0, 64, 48), 0);
  desktop->m_properties.m_fillColor = kDesk;
  // Behind the parent, a window under the parts of its children that lie
  // outside it: a child, the child's own child, and a child with a content.
  SmartPtr<PaintNode> behind = paintNode(2, hx::Rect(36, 4, 52, 44), kGreen, service::SHOW_SHAPE, 0);
  SmartPtr<PaintNode> parent = paintNode(3, hx::Rect(0, 0, 32, 48), kBlue, service::SHOW_SHAPE, 1);
  SmartPtr<PaintNode> child = paintNode(4, hx::Rect(24, 8, 48, 24), kRed, service::SHOW_SHAPE, 0);
  SmartPtr<PaintNode> grandchild = paintNode(5, hx::Rect(28, 12, 44, 20), kWhite, service::SHOW_SHAPE, 0);
  SmartPtr<PaintNode> shown = paintNode(6, hx::Rect(24, 28, 48, 36), kYellow, service::SHOW_CONTENT, 1);
  addChild(desktop, behind);
  addChild(desktop, parent);
  addChild(parent, child);
  addChild(child, grandchild);
  addChild(parent, shown);
  SmartPtr<service::WindowContentRMI> content(new OpaqueContent(kYellow));
  shown->OnSetContentEvent(content);
  select("A");
  flush();
  const auto reference = [&] {
    QImage composed(64, 48, QImage::Format_RGB32);
    composed.fill(Qt::black);
    QPainter painter(&composed);
    composeWithQPainter(painter, *desktop, QRegion(0, 0, 64, 48));
    return composed;
  };
  const SmartPtr<hx::Bitmap> image = manager->GetBitmap();
  EXPECT_EQ(pixelAt(*image, 30, 16), kWhite);
  EXPECT_EQ(pixelAt(*image, 26, 30), kYellow);
  EXPECT_EQ(pixelAt(*image, 40, 16), kGreen) << "the window behind shows where the children are clipped away";
  EXPECT_EQ(pixelAt(*image, 46, 30), kGreen);
  EXPECT_EQ(pixelAt(*image, 34, 16), kDesk);
  EXPECT_EQ(differences(*image, reference(), 0), 0);

  hx::Point to(8, 0);
  behind->OnMoveEvent(to);
  flush();
  EXPECT_EQ(pixelAt(*image, 40, 16), kDesk) << "the desktop shows where the window behind was";
  EXPECT_EQ(pixelAt(*image, 40, 30), kDesk);
  EXPECT_EQ(pixelAt(*image, 46, 16), kGreen);
  EXPECT_EQ(pixelAt(*image, 46, 30), kGreen);
  EXPECT_EQ(differences(*image, reference(), 0), 0);
}

// A flush paints exactly the changed cells, and there what a full
// composition of the stack shows: the image is overwritten with a colour no
// window has before each change, so a pixel painted outside the cells or a
// window passed over inside them shows up. The stack has overlapping,
// transparent, covered and hidden windows and a child reaching out of its
// parent; the last steps move a window clear of where it was and reshape
// one, so the next flushes must find them at their new places.
TEST_F(WindowManagerPaintingTest, AFlushPaintsTheChangedCellsAsAFullCompositionAndNothingElse)
{
  constexpr std::uint32_t kJunk = 0x5A5A5A;
  constexpr int kWidth = 96, kHeight = 64;
  SmartPtr<PaintNode> desktop = addDesktop("A", hx::Rect(0, 0, kWidth, kHeight), 0);
  desktop->m_properties.m_fillColor = 0x202020;
  SmartPtr<PaintNode> back = paintNode(2, hx::Rect(4, 4, 40, 30), kRed, service::SHOW_SHAPE, 1);
  SmartPtr<PaintNode> covered = paintNode(3, hx::Rect(4, 48, 20, 60), 0xFF00FF, service::SHOW_SHAPE, 2);
  SmartPtr<PaintNode> parent = paintNode(4, hx::Rect(30, 10, 70, 50), kBlue, service::SHOW_SHAPE, 3);
  SmartPtr<PaintNode> child = paintNode(5, hx::Rect(60, 30, 90, 60), kGreen, service::SHOW_SHAPE, 0);
  SmartPtr<PaintNode> glass = paintNode(6, hx::Rect(20, 20, 60, 40), 0xFFFFFF, service::SHOW_SHAPE, 4);
  glass->m_properties.m_colorFilter = service::testing::transparencyFilter(128);
  SmartPtr<PaintNode> cover = paintNode(7, hx::Rect(0, 44, 30, 64), 0xFFFF00, service::SHOW_SHAPE, 5);
  SmartPtr<PaintNode> hidden = paintNode(8, hx::Rect(70, 0, 96, 20), 0x00FFFF, service::HIDDEN, 6);
  for (const SmartPtr<PaintNode>& window : {back, covered, parent, glass, cover, hidden}) addChild(desktop, window);
  addChild(parent, child);
  select("A");
  flush();
  const SmartPtr<hx::Bitmap> image = manager->GetBitmap();

  // The pixels of the cells that differ from the composition (by more than
  // blending's rounding) and those outside them that are not junk.
  const auto check = [&](const hx::Region& cells) {
    QImage reference(kWidth, kHeight, QImage::Format_RGB32);
    reference.fill(Qt::black);
    {
      QPainter painter(&reference);
      composeWithQPainter(painter, *desktop, QRegion(0, 0, kWidth, kHeight));
    }
    int wrong = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const std::uint32_t got = pixelAt(*image, x, y);
        if (!cells.PointInRegion(hx::Point(x, y))) {
          outside += got != kJunk;
          continue;
        }
        const std::uint32_t want = reference.pixel(x, y) & 0xFFFFFFu;
        for (int shift = 0; shift < 24; shift += 8)
          if (std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) > 2) {
            ++wrong;
            break;
          }
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(outside, 0);
  };
  const auto repaint = [&](const hx::Rect& changed, const hx::Rect& cells) {
    SCOPED_TRACE(changed);
    flush();
    image->SetClipping(hx::Region(image->GetBounds()));
    image->FillRect(image->GetBounds(), hx::RGBQUAD(kJunk));
    manager->paintingRoot().AddInvalidRect(changed);
    flush();
    check(hx::Region(cells));
  };
  // One cell where the transparent window lies over two others; the child
  // where it leaves its parent; only the covered window; the hidden one;
  // everything.
  repaint(hx::Rect(33, 21, 34, 22), hx::Rect(32, 16, 48, 32));
  repaint(hx::Rect(66, 46, 80, 58), hx::Rect(64, 32, 80, 64));
  repaint(hx::Rect(5, 50, 6, 51), hx::Rect(0, 48, 16, 64));
  repaint(hx::Rect(72, 5, 73, 6), hx::Rect(64, 0, 80, 16));
  repaint(hx::Rect(0, 0, kWidth, kHeight), hx::Rect(0, 0, kWidth, kHeight));

  // Moved clear of where it was: only its new place is in the cells.
  hx::Point to(56, 0);
  back->OnMoveEvent(to);
  repaint(hx::Rect(64, 0, 96, 20), hx::Rect(64, 0, 96, 32));
  hx::Region shape(hx::Rect(0, 0, 12, 8));
  glass->OnSetRegionEvent(shape);
  repaint(hx::Rect(20, 20, 60, 40), hx::Rect(16, 16, 64, 48));
  repaint(hx::Rect(0, 0, kWidth, kHeight), hx::Rect(0, 0, kWidth, kHeight));
}

TEST_F(WindowManagerPaintingTest, FlushesRunOnTheMainThreadAndTheEndWaitsForAQueuedOne)
{
  SmartPtr<PaintNode> window = oneWindow(hx::Rect(0, 0, 64, 64), hx::Rect(0, 0, 8, 8));
  flush();
  EXPECT_FALSE(receiver.regions.empty());
  EXPECT_TRUE(receiver.onMainThread);
  const std::size_t announced = receiver.regions.size();
  unsigned int colour = kBlue;
  window->OnSetFillColorEvent(colour);
  // Tick by tick up to the post of the flush: whatever the relay's timers
  // posted meanwhile lies before it in the main queue.
  for (int i = 0; i < 3 && manager->flushPending()->getTicks() == 0; ++i) timer->tick(1);
  ASSERT_EQ(manager->flushPending()->getTicks(), 1) << "a flush waits in the main queue";
  SmartPtr<hx::threading::CountableEvent> pending = manager->flushPending();
  // The end runs on this thread (at once, or when the relay's calls ahead
  // of the flush let go of the manager) while the timer thread stands
  // still: its kills go unconfirmed, and its waits work off the main queue,
  // the flush included.
  manager.reset();
  service::testing::spinUntil([&] { return pending->getTicks() == 0; }, 5000);
  EXPECT_EQ(pending->getTicks(), 0) << "the end waited for the queued flush";
  EXPECT_EQ(receiver.regions.size(), announced) << "the queued flush found the manager ending";
  EXPECT_TRUE(receiver.onMainThread);
}


}  // namespace
