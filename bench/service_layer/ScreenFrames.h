#pragma once
// The full-HD frames the screen codec's benchmarks measure on, made once per
// process and shared by every benchmark that includes this file:
// - Text: a page of real glyphs (DejaVu, antialiased) drawn with Qt's
//   offscreen painter;
// - Photo: a photo-like picture of smooth shapes, shading and fine noise;
// - Ui: a desktop of gradients and flat controls with small labels;
// - Video: the UI frame with a 640×360 area whose content changes in every
//   frame (videoFrame(n)), sent as that dirty rectangle.
// Pixels are 0x00RRGGBB. Qt runs on its offscreen platform; the first call
// makes the process's QGuiApplication when there is none.
#include "graphic/Bitmap.h"
#include "graphic/Rect.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>

namespace benchframes {

constexpr int kWidth = 1920, kHeight = 1080;
enum Kind { Text, Photo, Ui, Video };
inline const char* nameOf(Kind kind)
{
  static const char* const names[] = {"text", "photo", "ui", "video"};
  return names[kind];
}
// The area of the video frames that changes.
inline hx::Rect videoArea() { return hx::Rect(640, 300, 1280, 660); }

namespace detail {

inline void ensureGui()
{
  if (QGuiApplication::instance() != nullptr) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  // Kept to the process's end: destroyed among the exit handlers, after
  // Qt's own thread storage is gone, it would crash the finished run.
  static QGuiApplication* const app = new QGuiApplication(argc, argv);
  (void)app;
  for (const char* file : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                           "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"})
    QFontDatabase::addApplicationFont(QString::fromUtf8(file));
}

inline hx::BitmapPtr fromImage(const QImage& image)
{
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  hx::BitmapPtr b(new hx::Bitmap(rgb.width(), rgb.height(), false, false));
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) b->row(y)[x] = in[x] & 0x00ffffffu;
  }
  return b;
}

inline hx::BitmapPtr textFrame()
{
  ensureGui();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(QColor(255, 255, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  static const char* const words[] = {"remote", "support", "session", "the", "screen", "tile", "codec", "of",
                                      "and", "palette", "colour", "cloud", "lossless", "JPEG", "strip", "with",
                                      "customer", "supporter", "window", "to", "is", "a", "text", "frame"};
  std::mt19937 rng(5);
  p.setPen(QColor(20, 20, 20));
  p.setFont(QFont("DejaVu Sans", 20, QFont::Bold));
  p.drawText(80, 70, QString::fromUtf8("Bildschirmübertragung – Kapitel 3"));
  p.setFont(QFont("DejaVu Sans", 11));
  int y = 110;
  for (int line = 0; y < kHeight - 30; ++line, y += 19) {
    if (line % 12 == 11) {
      y += 12;
      continue;
    }
    QString text;
    const int columns = line % 7 == 3 ? 2 : 1;
    while (text.size() < (columns == 1 ? 190 : 80)) text += QString::fromUtf8(words[rng() % 24]) + ' ';
    p.setPen(line % 17 == 5 ? QColor(30, 60, 170) : QColor(20, 20, 20));
    p.drawText(80, y, text);
    if (columns == 2) {
      p.setFont(QFont("DejaVu Sans Mono", 10));
      p.drawText(1000, y, text);
      p.setFont(QFont("DejaVu Sans", 11));
    }
  }
  p.end();
  return fromImage(image);
}

// A photo-like value field: soft blobs, a sky gradient and grain.
inline std::uint32_t photoPixel(int x, int y, std::mt19937& rng, int phase)
{
  const double fx = x / 1920.0, fy = y / 1080.0;
  const double shade = 0.5 + 0.25 * std::sin(6.0 * fx + 0.03 * phase) * std::cos(5.0 * fy) +
                       0.15 * std::sin(17.0 * fx * fy + 1.7) + 0.1 * std::cos(23.0 * fy - 9.0 * fx);
  const int grain = static_cast<int>(rng() % 9) - 4;
  auto channel = [&](double base, double weight) {
    const int v = static_cast<int>(255.0 * (base + weight * shade)) + grain;
    return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  };
  return channel(0.15, 0.8 - 0.3 * fy) << 16 | channel(0.2, 0.6) << 8 | channel(0.1 + 0.4 * (1 - fy), 0.4);
}

inline hx::BitmapPtr photoFrame()
{
  hx::BitmapPtr b(new hx::Bitmap(kWidth, kHeight, false, false));
  std::mt19937 rng(9);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) b->row(y)[x] = photoPixel(x, y, rng, 0);
  return b;
}

inline hx::BitmapPtr uiFrame()
{
  ensureGui();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient desktop(0, 0, 0, kHeight);
  desktop.setColorAt(0, QColor(34, 70, 120));
  desktop.setColorAt(1, QColor(90, 140, 190));
  p.fillRect(image.rect(), desktop);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setFont(QFont("DejaVu Sans", 10));
  for (int w = 0; w < 3; ++w) {
    const QRect frame(60 + 420 * w, 60 + 140 * w, 980, 640);
    p.fillRect(frame, QColor(236, 236, 236));
    QLinearGradient title(0, frame.top(), 0, frame.top() + 30);
    title.setColorAt(0, QColor(250, 250, 250));
    title.setColorAt(1, QColor(200, 204, 210));
    p.fillRect(QRect(frame.left(), frame.top(), frame.width(), 30), title);
    p.setPen(QColor(120, 120, 120));
    p.drawRect(frame);
    p.setPen(QColor(30, 30, 30));
    p.drawText(frame.left() + 40, frame.top() + 20, QString::fromUtf8("Einstellungen – Verbindung"));
    p.fillRect(QRect(frame.left(), frame.top() + 30, 200, frame.height() - 30), QColor(222, 226, 232));
    for (int item = 0; item < 12; ++item) {
      const int iy = frame.top() + 50 + 40 * item;
      if (item == 3) p.fillRect(QRect(frame.left() + 4, iy - 16, 192, 28), QColor(52, 120, 246));
      p.setPen(item == 3 ? QColor(255, 255, 255) : QColor(40, 40, 40));
      p.drawText(frame.left() + 20, iy + 3, QString("Seite %1").arg(item + 1));
    }
    for (int row = 0; row < 9; ++row) {
      const int ry = frame.top() + 60 + 55 * row;
      p.setPen(QColor(40, 40, 40));
      p.drawText(frame.left() + 230, ry + 18, QString("Option %1:").arg(row + 1));
      p.setPen(QColor(160, 160, 160));
      p.setBrush(QColor(255, 255, 255));
      p.drawRoundedRect(QRect(frame.left() + 360, ry, 360, 28), 4, 4);
      QLinearGradient button(0, ry, 0, ry + 28);
      button.setColorAt(0, QColor(255, 255, 255));
      button.setColorAt(1, QColor(220, 222, 226));
      p.setBrush(button);
      p.drawRoundedRect(QRect(frame.left() + 750, ry, 180, 28), 6, 6);
      p.setPen(QColor(30, 30, 30));
      p.drawText(frame.left() + 800, ry + 19, QString::fromUtf8("Ändern"));
    }
  }
  p.fillRect(QRect(0, kHeight - 48, kWidth, 48), QColor(28, 30, 34));
  for (int i = 0; i < 10; ++i) p.fillRect(QRect(20 + 60 * i, kHeight - 40, 40, 32), QColor(60 + 15 * i, 90, 160));
  p.end();
  return fromImage(image);
}

}  // namespace detail

inline const hx::Bitmap& frame(Kind kind)
{
  static const hx::BitmapPtr frames[] = {detail::textFrame(), detail::photoFrame(), detail::uiFrame()};
  return *frames[kind == Video ? Ui : kind];
}

// The UI frame with the video area's n-th picture: a photo-like scene that
// pans and brightens from frame to frame.
inline void paintVideo(hx::Bitmap& target, int n)
{
  std::mt19937 rng(static_cast<unsigned>(100 + n));
  const hx::Rect area = videoArea();
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) target.row(y)[x] = detail::photoPixel(x + 6 * n, y + 2 * n, rng, n);
}

}  // namespace benchframes
