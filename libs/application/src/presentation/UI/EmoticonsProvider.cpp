#include "presentation/UI/EmoticonsProvider.h"

#include <QCoreApplication>
#include <QObject>

#include <vector>

namespace {

struct EmoEntry {
  int column;
  int row;
  const char* picture;
  const char* code;
  QString toolTip;
};

// The tool tips are German source texts; the table is made once, so a
// translation installed later does not reach it.
const std::vector<EmoEntry>& NRVemoList()
{
  static const std::vector<EmoEntry> table = [] {
    const char* const ctx = "Emoticons";
    return std::vector<EmoEntry>{
        {1, 1, "emoticon_joy.png", ":-D", QObject::tr("LOL", ctx)},
        {1, 2, "emoticon_need_help.png", "(support)", QObject::tr("Hier kommt die Feuerwehr", ctx)},
        {1, 3, "emoticon_grin.png", ":-)", QObject::tr("sehr lustig", ctx)},
        {2, 1, "emoticon_yes.png", "(Y)", QObject::tr("japp", ctx)},
        {2, 2, "emoticon_coffee.png", "(coffee)", QObject::tr("need a coffee", ctx)},
        {2, 3, "emoticon_clap.png", "(clap)", QObject::tr("Bravo", ctx)},
        {3, 1, "emoticon_no.png", "(N)", QObject::tr("nein", ctx)},
        {3, 2, "emoticon_break.png", "(pause)", QObject::tr("nead a kitkat", ctx)},
        {3, 3, "emoticon_presentation.png", "(p)", QObject::tr("zeig her", ctx)},
        {4, 1, "emoticon_support.png", "(help)", QObject::tr("Ich könnte Hilfe gebrauchen", ctx)},
        {4, 2, "emoticon_phone.png", "(phone)", QObject::tr("need a call", ctx)},
        {4, 3, "emoticon_clock.png", "(clock)", QObject::tr("we'll have a date", ctx)},
        {5, 1, "emoticon_sad.png", ":-(", QObject::tr("i'm gonna cry", ctx)},
        {5, 2, "emoticon_surpise.png", ":-O", QObject::tr("damit habe ich nicht gerechnet", ctx)},
        {5, 3, "emoticon_unsure.png", ":-|", QObject::tr("ich weiss nicht", ctx)},
    };
  }();
  return table;
}

bool inTable(int index) { return index >= 0 && index < EmoticonsProvider::cCount; }

}  // namespace

bool EmoticonsProvider::getEmoInfo(int index, int& row, int& column, QString& path, QString& code, QString& toolTip)
{
  if (!inTable(index)) return false;
  const EmoEntry& entry = NRVemoList()[static_cast<size_t>(index)];
  row = entry.row;
  column = entry.column;
  path = decoratePlain(entry.picture);
  code = QString::fromUtf8(entry.code);
  toolTip = entry.toolTip;
  return true;
}

QString EmoticonsProvider::imageName(int index)
{
  if (!inTable(index)) return QString();
  return decorate(NRVemoList()[static_cast<size_t>(index)].picture);
}

QString EmoticonsProvider::shortcutName(int index)
{
  if (!inTable(index)) return QString();
  return QString::fromUtf8(NRVemoList()[static_cast<size_t>(index)].code);
}

QString EmoticonsProvider::imageName(QString& fileName)
{
  const QByteArray wanted = fileName.toUtf8();
  for (const EmoEntry& entry : NRVemoList())
    if (wanted == entry.picture) return fileName;
  return QString();
}

QString EmoticonsProvider::shortcutName(QString& code)
{
  const QByteArray wanted = code.toUtf8();
  for (const EmoEntry& entry : NRVemoList())
    if (wanted == entry.code) return code;
  return QString();
}

QString EmoticonsProvider::decoratePlain(const char* fileName)
{
  return QStringLiteral(":/emoticon/%1").arg(QString::fromUtf8(fileName));
}

QString EmoticonsProvider::decorate(const char* fileName)
{
  return QStringLiteral("<img src=\":/emoticon/%1\"/>").arg(QString::fromUtf8(fileName));
}

void EmoticonsProvider::toImage(QString& text)
{
  for (const EmoEntry& entry : NRVemoList()) {
    const QString code = QString::fromUtf8(entry.code);
    if (text.contains(code, Qt::CaseSensitive)) text.replace(code, decorate(entry.picture), Qt::CaseSensitive);
  }
}

void EmoticonsProvider::toText(QString& text)
{
  for (const EmoEntry& entry : NRVemoList())
    text.replace(decorate(entry.picture), QString::fromUtf8(entry.code), Qt::CaseSensitive);
}

// A text without any code (or fragment) keeps its bytes exactly, also where
// they are no valid UTF-8; only a text that changes goes through Qt's string.
void EmoticonsProvider::toImage(std::string& text)
{
  QString converted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QString before = converted;
  toImage(converted);
  if (converted != before) text = converted.toStdString();
}

void EmoticonsProvider::toText(std::string& text)
{
  QString converted = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QString before = converted;
  toText(converted);
  if (converted != before) text = converted.toStdString();
}
