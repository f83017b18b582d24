#include "UiTools/SessionIds.h"

#include <QString>

#include <algorithm>
#include <cctype>

namespace tools {
namespace {

bool recognise(std::string* text, char letter, std::size_t shortest, std::size_t longest)
{
  if (!text) return false;
  text->erase(std::remove(text->begin(), text->end(), ' '), text->end());
  if (text->empty()) return false;
  if (std::tolower(static_cast<unsigned char>((*text)[0])) == letter) {
    text->erase(0, 1);
    return true;
  }
  const bool digitFirst = (*text)[0] >= '0' && (*text)[0] <= '9';
  return digitFirst && text->size() >= shortest && text->size() <= longest;
}

// Inserts one blank at each position, in the order given, counted in the
// text of that moment; positions behind the end append the blank.
QString withBlanksAt(const std::string& digits, std::initializer_list<int> positions)
{
  QString text = QString::fromUtf8(digits.data(), static_cast<qsizetype>(digits.size()));
  for (int at : positions) text.insert(std::min<qsizetype>(at, text.size()), QLatin1Char(' '));
  return text;
}

}  // namespace

bool isSessionID(std::string* text) { return recognise(text, 's', 8, 8); }

bool extractRawCompanyID(std::string* text) { return recognise(text, 'f', 9, 10); }

QString formatCompanyIDforUI(const std::string& rawId)
{
  if (rawId.size() <= 5) return QString();
  return QStringLiteral("F ") + withBlanksAt(rawId, {6, 3});
}

QString formatSessionIDforUI(const std::string& sessionId)
{
  if (sessionId.size() <= 5) return QString();
  return withBlanksAt(sessionId, {6, 4, 2});
}

}  // namespace tools
