// The window manager's painting flush: desktops of 1920 × 1080 and
// 3840 × 2160 with 20 and 200 windows (every fifth transparent, every tenth
// showing a bitmap content that received a photo picture), repainting a
// one-cell change, a change of a tenth of the desktop and the whole
// desktop; against the same window stack composed with QPainter into a
// QImage within the same clip (fills, drawImage, clip regions).
// The content before Qt: Qt's keyword macros would rewrite its signals.
#include "applicationsharing/BmpContentTesting.h"
#include "ScreenFrames.h"

#include "applicationsharing/PaintTreeTesting.h"
#include "support/TimerSupport.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using service::testing::BmpContent;
using service::testing::PaintManager;
using service::testing::PaintNode;
using service::testing::paintNode;
using service::testing::TileSender;

// The one timer of the process; nothing ticks it: the benchmark calls the
// flush itself.
hx::testsupport::DrivenLayerTimer& layerTimer()
{
  static hx::testsupport::DrivenLayerTimer timer(16);
  return timer;
}

struct Window {
  hx::Rect box;
  std::uint32_t fill;
  unsigned transparency;
  bool content;
};

// The stack, the manager composing it and the QPainter side's pictures.
struct Stack {
  Stack(int width, int height, int count) : width(width), height(height)
  {
    layerTimer();
    photoImage = QImage(reinterpret_cast<const uchar*>(photo.pixels()), photo.width(), photo.height(),
                        photo.width() * 4, QImage::Format_RGB32);
    manager = new PaintManager(std::string("urpWndMngr"));
    SmartPtr<PaintNode> desktop = paintNode(1, hx::Rect(0, 0, width, height), 0x203040);
    const int w = width / 5, h = height / 5;
    for (int i = 0; i < count; ++i) {
      const int x = (i * 97) % (width - w), y = (i * 61) % (height - h);
      Window window{hx::Rect(x, y, x + w, y + h), 0x102030u * static_cast<unsigned>(i % 7 + 1) & 0xFFFFFFu,
                    i % 5 == 4 ? 128u : 0u, i % 10 == 9};
      SmartPtr<PaintNode> node = paintNode(static_cast<unsigned>(i + 2), hx::Rect(0, 0, w, h), window.fill,
                                           window.content ? service::SHOW_CONTENT : service::SHOW_SHAPE, i);
      node->m_properties.m_position = hx::Point(x, y);
      if (window.transparency != 0)
        node->m_properties.m_colorFilter = service::testing::transparencyFilter(static_cast<short>(window.transparency));
      if (window.content) {
        SmartPtr<BmpContent> content(new BmpContent());
        TileSender sender;
        service::testing::feed(*content, sender.encode(photo, hx::Rect(0, 0, std::min(w, photo.width()), std::min(h, photo.height()))));
        SmartPtr<service::WindowContentRMI> held(content.get());
        node->OnSetContentEvent(held);
        contents.push_back(content);
      }
      desktop->OnAddChildEvent(node);
      windows.push_back(window);
    }
    manager->OnAddDesktopEvent("main", desktop, false, 0x203040);
    manager->OnSelectDesktopEvent("main");
    manager->flushDesktopUpdates();
    reference = QImage(width, height, QImage::Format_RGB32);
  }
  ~Stack()
  {
    manager = nullptr;
    contents.clear();
  }

  // A change of the given share of the desktop, at its middle: a single
  // 16 × 16 cell for 0.
  hx::Rect changed(double share) const
  {
    if (share <= 0) return hx::Rect(width / 2 + 3, height / 2 + 5, width / 2 + 4, height / 2 + 6);
    if (share >= 1) return hx::Rect(0, 0, width, height);
    const int w = static_cast<int>(width * 0.3162), h = static_cast<int>(height * 0.3162);
    return hx::Rect((width - w) / 2, (height - h) / 2, (width + w) / 2, (height + h) / 2);
  }

  void flush(const hx::Rect& rect)
  {
    manager->paintingRoot().AddInvalidRect(rect);
    manager->flushDesktopUpdates();
  }

  // The same stack composed with QPainter within the same (cell-widened)
  // clip.
  void compose(const hx::Rect& rect)
  {
    const QRect cell(rect.left / 16 * 16, rect.top / 16 * 16, (rect.right + 15) / 16 * 16 - rect.left / 16 * 16,
                     (rect.bottom + 15) / 16 * 16 - rect.top / 16 * 16);
    QPainter painter(&reference);
    const QRegion clip = QRegion(cell).intersected(QRegion(0, 0, width, height));
    painter.setClipRegion(clip);
    painter.fillRect(0, 0, width, height, QColor(QRgb(0x203040)));
    for (const Window& window : windows) {
      const QRect box(window.box.left, window.box.top, window.box.right - window.box.left,
                      window.box.bottom - window.box.top);
      if (!clip.intersects(box)) continue;
      painter.setClipRegion(clip.intersected(QRegion(box)));
      if (window.content) {
        // The window's filter makes its picture transparent as it does its
        // fill: the picture is blended, not copied.
        painter.setOpacity(window.transparency != 0 ? (255.0 - window.transparency) / 255.0 : 1.0);
        painter.drawImage(box.topLeft(), photoImage, QRect(0, 0, box.width(), box.height()));
        painter.setOpacity(1.0);
      } else {
        QColor colour(QRgb(window.fill));
        if (window.transparency != 0) colour.setAlpha(static_cast<int>(255 - window.transparency));
        painter.fillRect(box, colour);
      }
    }
  }

  int width, height;
  const hx::Bitmap& photo = benchframes::frame(benchframes::Photo);
  QImage photoImage;
  QImage reference;
  std::vector<Window> windows;
  std::vector<SmartPtr<BmpContent>> contents;
  SmartPtr<PaintManager> manager;
};

constexpr double kShares[] = {0.0, 0.1, 1.0};

void args(benchmark::internal::Benchmark* b)
{
  for (int size : {1080, 2160})
    for (int windows : {20, 200})
      for (int share = 0; share < 3; ++share) b->Args({size, windows, share});
}

void BM_PaintFlush(benchmark::State& state)
{
  const int height = static_cast<int>(state.range(0));
  Stack stack(height * 16 / 9, height, static_cast<int>(state.range(1)));
  const hx::Rect rect = stack.changed(kShares[state.range(2)]);
  for (auto _ : state) stack.flush(rect);
}

void BM_QPainterCompose(benchmark::State& state)
{
  const int height = static_cast<int>(state.range(0));
  Stack stack(height * 16 / 9, height, static_cast<int>(state.range(1)));
  const hx::Rect rect = stack.changed(kShares[state.range(2)]);
  for (auto _ : state) {
    stack.compose(rect);
    benchmark::DoNotOptimize(stack.reference.constBits());
  }
}

BENCHMARK(BM_PaintFlush)->Apply(args)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QPainterCompose)->Apply(args)->Unit(benchmark::kMicrosecond);

}  // namespace
