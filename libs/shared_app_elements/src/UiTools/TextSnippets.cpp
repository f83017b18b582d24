#include "UiTools/TextSnippets.h"

#include <QDateTime>
#include <QLabel>
#include <QRegularExpression>
#include <QString>

namespace tools {
namespace {

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// At most `limit` bytes of the front of `text`, ending at a character boundary.
std::string frontPart(const std::string& text, std::size_t limit)
{
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && isContinuationByte(text[end])) --end;
  return text.substr(0, end);
}

// At most `limit` bytes of the back of `text`, starting at a character boundary.
std::string backPart(const std::string& text, std::size_t limit)
{
  if (text.size() <= limit) return text;
  std::size_t begin = text.size() - limit;
  while (begin < text.size() && isContinuationByte(text[begin])) ++begin;
  return text.substr(begin);
}

std::string snippet(const std::string& text) { return frontPart(text, cSnippetLimit); }

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

QString fromUtf8(const std::string& text)
{
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString twoHexDigits(unsigned int byte) { return QStringLiteral("%1").arg(byte & 0xFFu, 2, 16, QLatin1Char('0')); }

}  // namespace

bool isEmailAddress(const QString& text)
{
  if (text.isEmpty()) return false;
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral("\\b[A-Za-z0-9._%+#-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}\\b")));
  return pattern.match(text).hasMatch();
}

std::string html(const std::string& text)
{
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c == '\n')
      result += "<br/>";
    else
      result += c;
  }
  return result;
}

std::string color(unsigned int rgb, const std::string& text) { return utf8(color(rgb, fromUtf8(text))); }

QString color(unsigned int rgb, const QString& text)
{
  // All four at once, so that markers inside the text stay as they are.
  return QStringLiteral("<font color=#%0%1%2>%3</font>")
      .arg(twoHexDigits(rgb >> 16), twoHexDigits(rgb >> 8), twoHexDigits(rgb), text);
}

std::string italic(const std::string& text) { return snippet("<i>" + text + "</i>"); }

std::string bold(const std::string& text) { return snippet("<b>" + text + "</b>"); }

std::string alignLeftAndRight(const std::string& left, const std::string& right)
{
  return snippet("<table width=\"100%\" border=0><tr><td align=\"left\">" + left +
                 "</td><td align=\"right\" >" + right + "</td></tr></table>");
}

QString alignLeftAndRight(const QString& left, const QString& right)
{
  return fromUtf8(alignLeftAndRight(utf8(left), utf8(right)));
}

QString link(const QString& target, const QString& text, const QString& colour)
{
  return fromUtf8(snippet("<a href=\"" + utf8(target) + "\" style=\"color:" + utf8(colour) + "\">" + utf8(text) + "</a>"));
}

QString readableDate(const std::string& isoDateTime)
{
  return QDateTime::fromString(fromUtf8(isoDateTime), Qt::ISODate).toString(Qt::TextDate);
}

void replaceMacros(QString* text, const char* macro, const char* value)
{
  // An empty macro would put the value between every two characters.
  if (!text || !macro || !*macro) return;
  text->replace(QString::fromUtf8(macro), QString::fromUtf8(value ? value : ""), Qt::CaseSensitive);
}

void replaceMacros(QLabel* label, const char* macro, const char* value)
{
  if (!label) return;
  QString text = label->text();
  replaceMacros(&text, macro, value);
  label->setText(text);
}

std::string shortenStringAndFillWithDots(const std::string& text, unsigned int n)
{
  if (text.size() <= n) return text;
  const std::size_t half = n / 2;
  const std::size_t head = half >= 2 ? half - 2 : 0;
  return frontPart(text, head) + "..." + backPart(text, half + 1);
}

std::string shortenStringAndTrailWithDots(const std::string& text, unsigned int n)
{
  if (text.size() <= n) return text;
  return frontPart(text, n >= 2 ? n - 2 : 0) + "..";
}

void makePathQtConform(QString& path)
{
  if (path.isEmpty()) return;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
}

}  // namespace tools
