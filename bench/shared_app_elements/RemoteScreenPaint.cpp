// The remote-screen widget's painting and its following of surface changes,
// offscreen:
// - painting a 1920 x 1080 remote picture, the full frame and a 64 x 64
//   damage, scaled into 960 x 540 and unscaled, against a plain
//   QPainter::drawImage of the same source rectangle into the same target
//   (same transform and smoothing) in the same run;
// - the main thread's cost per surface-changed signal emitted on a worker
//   thread (queued calls, the updates they schedule and the paints Qt
//   merges them into), with the paints per 1000 signals as a counter.
#include "desktopsharing_views/QTmWidget.h"
#include "FakeRemoteEndpoint.h"
#include "private/TiremApplication.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using app_elements::testing::FakeRemoteEndpoint;
using app_elements::window::QTmWidget;

hx::TiremApplication& application()
{
  static hx::TiremApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new hx::TiremApplication("bench_RemoteScreenPaint");
  }();
  return *app;
}

// A picture with structure (a gradient with stripes), so that scaling has
// something to smooth.
boost::shared_ptr<QImage> remotePicture()
{
  boost::shared_ptr<QImage> image(new QImage(1920, 1080, QImage::Format_RGB32));
  for (int y = 0; y < image->height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image->scanLine(y));
    for (int x = 0; x < image->width(); ++x) line[x] = qRgb(x & 0xFF, y & 0xFF, ((x / 16) % 2) * 255);
  }
  return image;
}

struct Scene {
  explicit Scene(bool scaled)
  {
    application();
    endpoint.reset(new FakeRemoteEndpoint(QRect(0, 0, 1920, 1080)));
    endpoint->setImage(remotePicture());
    widget = std::make_unique<QTmWidget>(endpoint);
    widget->scaleContent(scaled);
    widget->resize(scaled ? QSize(960, 540) : QSize(1920, 1080));
    widget->show();
    QCoreApplication::processEvents();
    target = QImage(widget->size(), QImage::Format_RGB32);
  }
  // The view rectangle that a damage of the picture `damage` covers.
  QRect viewRect(const QRect& damage) const { return widget->imageToView().mapRect(damage); }

  boost::shared_ptr<FakeRemoteEndpoint> endpoint;
  std::unique_ptr<QTmWidget> widget;
  QImage target;
};

const QRect cFull(0, 0, 1920, 1080);
const QRect cDamage(700, 400, 64, 64);

void widgetPaint(benchmark::State& state, bool scaled, const QRect& damage)
{
  Scene scene(scaled);
  const QRegion region(scene.viewRect(damage));
  for (auto _ : state) {
    scene.widget->render(&scene.target, QPoint(), region, QWidget::DrawWindowBackground);
    benchmark::DoNotOptimize(scene.target.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}

void plainDrawImage(benchmark::State& state, bool scaled, const QRect& damage)
{
  Scene scene(scaled);
  const QImage& picture = *scene.endpoint->image();
  const QRect view = scene.viewRect(damage);
  for (auto _ : state) {
    QPainter painter(&scene.target);
    painter.setClipRect(view);
    painter.fillRect(view, Qt::black);
    painter.setTransform(scene.widget->imageToView());
    if (scaled) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(damage, picture, damage);
    painter.end();
    benchmark::DoNotOptimize(scene.target.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(widgetPaint, FullScaled, true, cFull)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plainDrawImage, FullScaled, true, cFull)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(widgetPaint, FullUnscaled, false, cFull)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plainDrawImage, FullUnscaled, false, cFull)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(widgetPaint, DamageScaled, true, cDamage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plainDrawImage, DamageScaled, true, cDamage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(widgetPaint, DamageUnscaled, false, cDamage)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(plainDrawImage, DamageUnscaled, false, cDamage)->Unit(benchmark::kMicrosecond);

// Counts the widget's paint events.
struct PaintCounter : QObject {
  bool eventFilter(QObject*, QEvent* event) override
  {
    paints += event->type() == QEvent::Paint;
    return false;
  }
  long paints = 0;
};

// 1000 damages of 64 x 64 moving across the picture per round, emitted on
// a worker thread (not timed); timed is the main thread working them off
// until a pointer report sent after them has arrived.
void surfaceSignalsFromAWorker(benchmark::State& state)
{
  constexpr int cSignals = 1000;
  Scene scene(true);
  PaintCounter counter;
  scene.widget->installEventFilter(&counter);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++round;
    const hx::Point marker(round % 1900, (round / 1900) % 1000);
    std::thread worker([&] {
      for (int i = 0; i < cSignals; ++i)
        scene.endpoint->surfaceChangedSignal(QRect((i * 37) % 1856, (i * 23) % 1016, 64, 64));
      service::remote_control::MouseAction report(service::remote_control::rfbNone, marker, 0);
      scene.endpoint->mouseEvent(report);
    });
    worker.join();
    state.ResumeTiming();
    while (!(scene.widget->currentPointer().mPos == marker)) QCoreApplication::processEvents();
    // The updates the signals scheduled are painted.
    QCoreApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * cSignals);
  state.counters["paints_per_1000_signals"] =
      benchmark::Counter(static_cast<double>(counter.paints) / static_cast<double>(state.iterations()));
}

BENCHMARK(surfaceSignalsFromAWorker)->Unit(benchmark::kMicrosecond);

}  // namespace
