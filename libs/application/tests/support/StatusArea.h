#pragma once
// What a settings page's status area shows, as a person sees it: which of
// the three status pictures the icon holds (compared by pixels) and the
// label's text; and a click on a link of a rich-text label, found by
// clicking through the label as a person would search it with the mouse.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSignalSpy>
#include <QString>
#include <QTest>

#include <string>

namespace application::testing {

// "online", "busy", "offline", or "other".
inline std::string statusPicture(const QLabel& icon)
{
  const QImage shown = icon.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  for (const char* name : {"online", "busy", "offline"}) {
    const QImage wanted = QPixmap(QStringLiteral(":/shared/status_%1.png").arg(QLatin1String(name)))
                              .scaled(icon.pixmap().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .toImage()
                              .convertToFormat(QImage::Format_ARGB32);
    if (!shown.isNull() && shown == wanted) return name;
  }
  return "other";
}

// Clicks through the label until one of its links is activated; its target
// (empty when no click hit a link).
inline QString clickLinkIn(QLabel& label)
{
  QSignalSpy activated(&label, &QLabel::linkActivated);
  for (int y = 2; y < label.height(); y += 3)
    for (int x = 2; x < label.width(); x += 3) {
      QTest::mouseClick(&label, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
      if (!activated.isEmpty()) return activated.first().first().toString();
    }
  return QString();
}

// Clicks a check box on its indicator, where a person clicks it (a box
// stretched by its layout does not take clicks beyond its text).
inline void clickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2)); }

}  // namespace application::testing
