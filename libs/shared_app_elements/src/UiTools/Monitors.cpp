#include "UiTools/Monitors.h"

#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>

namespace tools {
namespace {

long long area(const QRect& rect) { return rect.isEmpty() ? 0 : 1LL * rect.width() * rect.height(); }

}  // namespace

void bringToFront(QWidget* widget)
{
  if (!widget) return;
  widget->showNormal();
  widget->raise();
  widget->activateWindow();
}

void forceDefaultGeometry(QWidget*) {}

std::vector<QRect> monitors()
{
  std::vector<QRect> result;
  const QList<QScreen*> screens = QGuiApplication::screens();
  result.reserve(static_cast<std::size_t>(screens.size()));
  for (const QScreen* screen : screens) result.push_back(screen->geometry());
  return result;
}

QRegion monitorRgn()
{
  QRegion region;
  for (const QRect& rect : monitors()) region += rect;
  return region;
}

QRect virtualScreen()
{
  const QScreen* primary = QGuiApplication::primaryScreen();
  return primary ? primary->virtualGeometry() : QRect();
}

int showingMonitorOf(const QRect& rect, const std::vector<QRect>& screens)
{
  int best = 0;
  for (std::size_t j = 0; j < screens.size(); ++j) {
    if (area(screens[static_cast<std::size_t>(best)] & rect) <= area(screens[j] & rect)) best = static_cast<int>(j);
  }
  return best;
}

int showingMonitorOf(QWidget* widget)
{
  if (!widget) return 0;
  return showingMonitorOf(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()), monitors());
}

QRect fullScreenGeometry(int index, const std::vector<QRect>& screens)
{
  if (screens.empty()) return QRect();
  if (index < 0 || static_cast<std::size_t>(index) >= screens.size()) index = 0;
  return screens[static_cast<std::size_t>(index)];
}

void showFullScreenOn(int index, QWidget* widget)
{
  if (!widget) return;
  const QRect geometry = fullScreenGeometry(index, monitors());
  if (!geometry.isEmpty()) widget->setGeometry(geometry);
  widget->showFullScreen();
}

QRect translate(const QRect& rect, const QPoint& by) { return rect.translated(by); }

QRect enlarge(const QRect& rect, unsigned int n)
{
  const int by = static_cast<int>(n);
  return rect.adjusted(-by, -by, by, by);
}

QPoint negate(const QPoint& point) { return -point; }

int manhattanDistance(const QPoint& a, const QPoint& b) { return (a - b).manhattanLength(); }

QPoint selectNearest(const QPoint& p, const QPoint& a, const QPoint& b)
{
  return manhattanDistance(p, a) < manhattanDistance(p, b) ? a : b;
}

}  // namespace tools
