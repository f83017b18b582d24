#pragma once
// The texts a person may type or be named, as the tests of every path that
// shows or stores such a text take them: names, chat lines, questions. Each
// is UTF-8; together they hold one-, two-, three- and four-byte characters,
// the characters whose bytes end in B2 or B3 ("ó" C3 B3, "в" D0 B2, "²" C2 B2,
// "³" C2 B3), and the characters special to XML and HTML.
#include <string>

namespace norvale::testing {

struct PersonText {
  const char* what;
  std::string text;
};

inline const PersonText cPersonTexts[] = {
    {"ASCII", "Hello, Bob"},
    {"German", "Jürgen Größer: Äpfel, Öl, Übung, Spaß"},
    {"Spanish", "Información"},
    {"superscripts", "m² ³"},
    {"Cyrillic", "Привет, Вера"},
    {"Greek", "Καλημέρα, Σωκράτης"},
    {"CJK", "你好，世界。日本語の文字"},
    {"emoji", "Danke 😀 👍"},
    {"markup", "a < b & \"c\" 'd' > e"},
    {"mixed", "Hallo, Información m² Привет"},
};

}  // namespace norvale::testing
