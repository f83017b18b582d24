#include "UiTools/StyleSheets.h"

#include <QCheckBox>
#include <QColor>
#include <QFile>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tools {
namespace {

void setSheet(QWidget* widget, const QString& sheet)
{
  widget->setStyleSheet(sheet);
  widget->update();
}

void replaceValueAfter(QWidget* widget, const QString& property, const QString& value)
{
  if (!widget) return;
  QString sheet = widget->styleSheet();
  const qsizetype at = sheet.indexOf(property, 0, Qt::CaseSensitive);
  if (at >= 0) {
    const qsizetype begin = at + property.size();
    qsizetype end = sheet.indexOf(QLatin1Char(';'), begin);
    if (end < 0) end = sheet.size();
    sheet.replace(begin, end - begin, value);
  }
  setSheet(widget, sheet);
}

void setDeclaration(QWidget* widget, const QString& property, const QColor& colour)
{
  if (!widget) return;
  const QString value = QStringLiteral("rgb(%1,%2,%3)").arg(colour.red()).arg(colour.green()).arg(colour.blue());
  const QString head = property + QLatin1Char(':');
  QStringList parts = widget->styleSheet().split(QLatin1Char(';'), Qt::KeepEmptyParts);
  bool found = false;
  for (QString& part : parts) {
    if (part.trimmed().startsWith(head)) {
      part = part.left(part.indexOf(QLatin1Char(':')) + 1) + value;
      found = true;
      break;
    }
  }
  if (!found) parts.prepend(head + value + QLatin1Char(';'));
  setSheet(widget, parts.join(QLatin1Char(';')));
}

// The resource's text up to its first zero byte; nothing when it cannot be
// opened.
std::optional<QString> readSheet(const QString& resource)
{
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  const qsizetype zero = bytes.indexOf('\0');
  if (zero >= 0) bytes.truncate(zero);
  return QString::fromUtf8(bytes);
}

void applySheet(QWidget* widget, const QString& resource)
{
  if (!widget) return;
  if (const auto sheet = readSheet(resource)) widget->setStyleSheet(*sheet);
}

void applyScrollBarSheet(QScrollBar* scrollBar, const QString& objectName, const QString& resource)
{
  if (!scrollBar) return;
  scrollBar->setObjectName(objectName);
  if (auto sheet = readSheet(resource)) {
    sheet->replace(QStringLiteral("chatRecordVerticalScrollBar"), objectName);
    scrollBar->setStyleSheet(*sheet);
  }
}

}  // namespace

std::string getContextMenuStyle()
{
  return "QMenu { font-size: 10pt; background-color: rgb(57,58,66); border: none; "
         "font-family: \"Interstate-Light\"; color: rgb(234,234,234); }\n"
         "QMenu::separator { height: 1px; background: rgb(202,202,202); }\n"
         "QMenu::item { padding: 10px 25px 10px 20px; border: 1px solid transparent; "
         "font-family: \"Interstate-Light\"; color: rgb(202,202,202); }\n"
         "QMenu::item:selected { background-color: rgba(202,202,202,40); }\n"
         "QMenu::indicator { width: 13px; height: 13px; }\n";
}

void setPixelSizeTo(QWidget* widget, int pixelSize)
{
  if (!widget) return;
  QFont font = widget->font();
  font.setPixelSize(pixelSize);
  widget->setFont(font);
}

void replaceBGColorInStyleSheet(QWidget* widget, const QString& value)
{
  replaceValueAfter(widget, QStringLiteral("background-color:"), value);
}

void replaceColorInStyleSheet(QWidget* widget, const QString& value)
{
  replaceValueAfter(widget, QStringLiteral("color:"), value);
}

void setTextColorByPalette(QWidget* widget, const QColor& colour)
{
  setDeclaration(widget, QStringLiteral("color"), colour);
}

void setBackgroundColorByPalette(QWidget* widget, const QColor& colour)
{
  setDeclaration(widget, QStringLiteral("background-color"), colour);
}

void setBorderColorByPalette(QWidget* widget, const QColor& colour)
{
  setDeclaration(widget, QStringLiteral("border-color"), colour);
}

QColor getBackgroundColorFromStyleSheet(QWidget* widget)
{
  if (!widget) return QColor();
  const QStringList parts = widget->styleSheet().split(QLatin1Char(';'), Qt::KeepEmptyParts);
  for (const QString& part : parts) {
    if (!part.trimmed().startsWith(QStringLiteral("background-color:"))) continue;
    const qsizetype open = part.indexOf(QStringLiteral("rgb("));
    if (open < 0) return QColor();
    const qsizetype begin = open + 4;
    const qsizetype close = part.indexOf(QLatin1Char(')'), begin);
    if (close < 0) return QColor();
    const QStringList pieces = part.mid(begin, close - begin).split(QLatin1Char(','));
    if (pieces.size() < 3) return QColor();
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
      bool ok = false;
      rgb[i] = pieces[i].trimmed().toInt(&ok, 10);
      if (!ok || rgb[i] < 0 || rgb[i] > 255) return QColor();
    }
    return QColor(rgb[0], rgb[1], rgb[2], 255);
  }
  return QColor();
}

void setStylesheetForScrollbar(QScrollBar* scrollBar, QString objectName)
{
  applyScrollBarSheet(scrollBar, objectName, QStringLiteral(":/Stysheet-Files/chatRecordVerticalScrollBar.qss"));
}

void setStylesheetForScrollbarInTextInput(QScrollBar* scrollBar, QString objectName)
{
  applyScrollBarSheet(scrollBar, objectName, QStringLiteral(":/Stysheet-Files/inputBoxVerticalScrollBar.qss"));
}

void setStylesheetForMenu(QMenu* menu)
{
  if (!menu) return;
  applySheet(menu, QStringLiteral(":/Stysheet-Files/context_menu.qss"));
  setPixelSizeTo(menu, 14);
}

void setStylesheetForCheckBox(QCheckBox* checkBox)
{
  applySheet(checkBox, QStringLiteral(":/Stysheet-Files/QCheckBox.qss"));
}

void setStylesheetForRadioButton(QRadioButton* radioButton)
{
  applySheet(radioButton, QStringLiteral(":/Stysheet-Files/QRadioButton.qss"));
}

}  // namespace tools
