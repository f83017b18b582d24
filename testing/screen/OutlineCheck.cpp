#include "OutlineCheck.h"

#include "TextReading.h"
#include "WindowPicture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>

#include <cmath>

namespace norvale::testing {
namespace {

// Text pixels are those this close to the text colour in every channel
// (anti-aliased edges are lighter), and a text shows at least this many.
constexpr int cColourTolerance = 40;
constexpr int cFewestTextPixels = 5;
// The points of a text's rectangle at which the widget on top is asked.
constexpr int cProbeColumns = 8;
constexpr int cProbeRows = 3;
// The margin round a text's rectangle that the reader sees as well.
constexpr int cReadingRoom = 4;

struct Shown {
  QWidget* widget = nullptr;
  QString text;
  bool rich = false;
  bool wrapped = false;
};

QString plain(const QString& text, bool rich)
{
  return rich ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// What a widget shows as text, or nothing when it is of no kind read here.
bool shownText(QWidget* widget, Shown& shown)
{
  // One record serves a whole search: what an earlier label set must not
  // stay for a button or a line edit.
  shown = Shown();
  shown.widget = widget;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    shown.rich = label->textFormat() == Qt::RichText ||
                 (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    shown.wrapped = label->wordWrap();
    shown.text = plain(label->text(), shown.rich);
    return true;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    shown.text = button->text().remove(QLatin1Char('&'));
    return true;
  }
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    shown.text = edit->text();
    return true;
  }
  return false;
}

// The rectangle in which the widget draws its text, in its own coordinates.
QRect textRectangle(QWidget* widget)
{
  QStyleOptionButton option;
  option.initFrom(widget);
  if (auto* box = qobject_cast<QCheckBox*>(widget))
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
  if (auto* radio = qobject_cast<QRadioButton*>(widget))
    return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
  if (auto* button = qobject_cast<QPushButton*>(widget))
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
  QRect r = widget->contentsRect();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    const int margin = label->margin();
    r.adjust(margin, margin, -margin, -margin);
    if (label->indent() > 0) r.setLeft(r.left() + label->indent());
  }
  return r;
}

QRect inWindow(QWidget* widget, QWidget& window, const QRect& r)
{
  return QRect(widget->mapTo(&window, r.topLeft()), r.size());
}

bool insideFrames(QWidget* widget, QWidget& window, QString& detail)
{
  const QRect own = inWindow(widget, window, widget->rect());
  for (QWidget* frame = widget->parentWidget(); frame; frame = frame->parentWidget()) {
    const QRect area = inWindow(frame, window, frame->rect());
    if (!area.contains(own)) {
      detail = QStringLiteral("%1 at %2,%3 %4x%5 leaves %6")
                   .arg(widget->metaObject()->className())
                   .arg(own.x())
                   .arg(own.y())
                   .arg(own.width())
                   .arg(own.height())
                   .arg(frame == &window ? QStringLiteral("the window") : frame->metaObject()->className());
      return false;
    }
    if (frame == &window) break;
  }
  return true;
}

QWidget* coveringWidget(QWidget* widget, QWidget& window, const QRect& text)
{
  for (int row = 0; row < cProbeRows; ++row)
    for (int col = 0; col < cProbeColumns; ++col) {
      const QPoint local(text.left() + (text.width() - 1) * col / (cProbeColumns - 1),
                         text.top() + (text.height() - 1) * (row + 1) / (cProbeRows + 1));
      QWidget* top = window.childAt(widget->mapTo(&window, local));
      if (top != widget && !(top && widget->isAncestorOf(top))) return top ? top : &window;
    }
  return nullptr;
}

bool fits(const Shown& shown, const QRect& text, QString& detail, OutlineFault& fault)
{
  const QFont font = shown.widget->font();
  if (shown.rich || shown.wrapped) {
    QTextDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    if (shown.rich)
      document.setHtml(qobject_cast<QLabel*>(shown.widget)->text());
    else
      document.setPlainText(shown.text);
    document.setTextWidth(shown.wrapped ? text.width() : -1);
    const int needed = static_cast<int>(std::ceil(document.size().height()));
    if (needed > text.height()) {
      fault = OutlineFault::TooLow;
      detail = QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(text.height());
      return false;
    }
    if (!shown.wrapped && document.idealWidth() > text.width()) {
      fault = OutlineFault::TooNarrow;
      detail = QStringLiteral("needs %1 px of width, has %2").arg(document.idealWidth()).arg(text.width());
      return false;
    }
    return true;
  }
  const int advance = QFontMetrics(font).horizontalAdvance(shown.text);
  if (advance > text.width()) {
    fault = OutlineFault::TooNarrow;
    detail = QStringLiteral("needs %1 px of width, has %2").arg(advance).arg(text.width());
    return false;
  }
  return true;
}

int textPixels(const QImage& picture, const QRect& area, const QColor& colour)
{
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  const QRect inside = area & argb.rect();
  int n = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = argb.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= cColourTolerance &&
          std::abs(c.green() - colour.green()) <= cColourTolerance &&
          std::abs(c.blue() - colour.blue()) <= cColourTolerance)
        ++n;
    }
  return n;
}

}  // namespace

const char* faultName(OutlineFault fault)
{
  switch (fault) {
    case OutlineFault::Missing: return "missing";
    case OutlineFault::OutsideWindow: return "outside its window";
    case OutlineFault::Covered: return "covered";
    case OutlineFault::TooNarrow: return "too narrow";
    case OutlineFault::TooLow: return "too low";
    case OutlineFault::NoTextPixels: return "no text pixels";
    case OutlineFault::NotRead: return "not read";
    case OutlineFault::WindowSize: return "window size";
  }
  return "?";
}

bool OutlineReport::has(const QString& text, OutlineFault fault) const
{
  for (const OutlineFinding& f : findings)
    if (f.text == text && f.fault == fault) return true;
  return false;
}

bool OutlineReport::mentions(const QString& text) const
{
  for (const OutlineFinding& f : findings)
    if (f.text == text) return true;
  return false;
}

std::string OutlineReport::describe() const
{
  std::string out;
  for (const OutlineFinding& f : findings)
    out += "\"" + f.text.toStdString() + "\": " + faultName(f.fault) + " (" + f.detail.toStdString() + ")\n";
  out += "read: " + reading.toStdString() + "\npicture: " + picturePath.toStdString() + "\n";
  return out;
}

OutlineReport checkOutline(QWidget& window, const QStringList& texts, const QString& name)
{
  OutlineReport report;
  report.picture = windowPicture(window);
  report.picturePath = keepPicture(report.picture, name);
  const QSize server = serverWindowSize(window);
  if (server != window.size())
    report.findings.push_back({QString(), OutlineFault::WindowSize,
                               QStringLiteral("%1x%2 on the server, %3x%4 in Qt")
                                   .arg(server.width())
                                   .arg(server.height())
                                   .arg(window.width())
                                   .arg(window.height())});

  QList<QWidget*> widgets = window.findChildren<QWidget*>();
  widgets.prepend(&window);
  for (const QString& wanted : texts) {
    Shown shown;
    bool found = false;
    for (QWidget* widget : widgets)
      if (widget->isVisible() && shownText(widget, shown) && shown.text == wanted) {
        found = true;
        break;
      }
    if (!found) {
      report.findings.push_back({wanted, OutlineFault::Missing, QStringLiteral("no visible widget shows it")});
      continue;
    }
    QWidget* widget = shown.widget;
    QString detail;
    if (!insideFrames(widget, window, detail))
      report.findings.push_back({wanted, OutlineFault::OutsideWindow, detail});
    const QRect text = textRectangle(widget);
    if (QWidget* top = coveringWidget(widget, window, text))
      report.findings.push_back({wanted, OutlineFault::Covered,
                                 QStringLiteral("under %1 \"%2\"")
                                     .arg(top->metaObject()->className(), top->objectName())});
    OutlineFault fault = OutlineFault::TooNarrow;
    if (!fits(shown, text, detail, fault)) report.findings.push_back({wanted, fault, detail});
    const QColor colour = widget->palette().color(widget->foregroundRole());
    const int pixels = textPixels(report.picture, inWindow(widget, window, text), colour);
    if (pixels < cFewestTextPixels)
      report.findings.push_back(
          {wanted, OutlineFault::NoTextPixels, QStringLiteral("%1 pixels of %2").arg(pixels).arg(colour.name())});
    // The reader gets the text's rectangle of the picture with a little
    // room round it, as one line or, wrapped, as a block.
    const QRect area = inWindow(widget, window, text).adjusted(-cReadingRoom, -cReadingRoom, cReadingRoom, cReadingRoom) &
                       report.picture.rect();
    const Reading reading =
        readText(report.picture.copy(area), shown.wrapped || shown.rich ? TextLayout::Block : TextLayout::Line);
    report.reading += QStringLiteral("[%1] ").arg(reading.ok ? reading.text : reading.error);
    if (!reading.ok || !holdsText(reading.text, wanted))
      report.findings.push_back(
          {wanted, OutlineFault::NotRead,
           QStringLiteral("%1 misread").arg(reading.ok ? misreadCharacters(wanted, reading.text) : -1)});
  }
  return report;
}

}  // namespace norvale::testing
