#pragma once
// EmoticonsProvider: the fixed table of the 15 chat emoticons (panel cell,
// picture under ":/emoticon/", text code, tool tip) and the conversions
// between the codes that chat texts carry and the inline pictures that the
// chat panes show. Codes are matched case-sensitively; where two codes
// overlap, the one earlier in the table wins.
//
// Static operations only. The table is made at its first use (the tool tips
// go through the translation lookup then) and never changes; main thread.
#include <QString>

#include <string>

class EmoticonsProvider {
public:
  static constexpr int cCount = 15;

  // Row, column, resource path, code and tool tip of entry `index`; false
  // and the outputs untouched for an index outside 0 to 14.
  static bool getEmoInfo(int index, int& row, int& column, QString& path, QString& code, QString& toolTip);
  // The inline picture fragment, or the code, of entry `index`; a null
  // string outside 0 to 14.
  static QString imageName(int index);
  static QString shortcutName(int index);
  // The argument itself when the table holds it as a picture file name (or
  // as a code), else a null string.
  static QString imageName(QString& fileName);
  static QString shortcutName(QString& code);
  // ":/emoticon/<file>" and <img src=":/emoticon/<file>"/>.
  static QString decoratePlain(const char* fileName);
  static QString decorate(const char* fileName);

  // In place: every code by its inline picture, and back. The 8-bit forms
  // read and write UTF-8 and leave every other byte as it was.
  static void toImage(QString& text);
  static void toImage(std::string& text);
  static void toText(QString& text);
  static void toText(std::string& text);
};
