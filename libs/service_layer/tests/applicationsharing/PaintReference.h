#pragma once
// The reference the composition image is held against: the same window
// tree composed with QPainter into a QImage, and the count of pixels in
// which the two differ.
#include "PaintTreeTesting.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <cstdlib>

namespace service::testing {

inline QRect toQRect(const hx::Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The same tree composed with QPainter, back to front: each window clipped
// to its ancestors, opaque windows filled, transparent ones blended. Every
// position counts from the desktop's corner.
template <class Node>
void composeWithQPainter(QPainter& painter, const Node& node, const QRegion& clip)
{
  const service::WindowProperties& p = node.m_properties;
  if (p.m_showState == service::HIDDEN) return;
  QRect box = toQRect(p.m_windowRegion.GetRgnBox()).translated(p.m_position.x, p.m_position.y);
  const QRegion here = clip.intersected(QRegion(box));
  painter.setClipRegion(here);
  const unsigned t = static_cast<unsigned>(p.m_colorFilter.offset(hx::ColorFilter::Alpha) & 0xff);
  QColor colour(QRgb(p.m_fillColor & 0xFFFFFFu));
  if (t != 0) colour.setAlpha(static_cast<int>(255 - t));
  painter.fillRect(box, colour);
  for (const auto& child : node.children()) composeWithQPainter(painter, *child, here);
}

// Pixels that differ by more than `tolerance` in a channel.
inline int differences(const hx::Bitmap& image, const QImage& reference, int tolerance)
{
  int count = 0;
  for (int y = 0; y < reference.height(); ++y)
    for (int x = 0; x < reference.width(); ++x) {
      const std::uint32_t a = pixelAt(image, x, y), b = reference.pixel(x, y) & 0xFFFFFFu;
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) {
          ++count;
          break;
        }
    }
  return count;
}

}  // namespace service::testing
