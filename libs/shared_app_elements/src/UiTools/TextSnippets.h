#pragma once
// Text checks, small HTML snippets and text edits for the client's labels.
// Byte strings are UTF-8 and every conversion to and from Qt strings is
// UTF-8. Lengths given in bytes are kept, but no result is ever cut inside a
// UTF-8 character: a cut goes back to the last character boundary at or
// before the limit (so a result may be a few bytes shorter). Plain functions
// without state; the Qt-string forms belong to the thread that owns their
// arguments, the others are safe from any thread.
#include <string>

class QLabel;
class QString;

namespace tools {

// The longest result, in bytes, of italic, bold, alignLeftAndRight and link:
// longer ones are cut (their closing tags are then lost).
constexpr std::size_t cSnippetLimit = 1022;

// Whether the whole text matches the e-mail pattern
// \b[A-Za-z0-9._%+#-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}\b, case-sensitive.
// The empty text is none.
bool isEmailAddress(const QString& text);

// Every line feed replaced by "<br/>"; carriage returns stay.
std::string html(const std::string& text);

// "<font color=#RRGGBB>text</font>" with the colour 0xRRGGBB in lower-case
// hexadecimal digits; the bits above 23 are ignored.
std::string color(unsigned int rgb, const std::string& text);
QString color(unsigned int rgb, const QString& text);

// "<i>text</i>" and "<b>text</b>", cut to cSnippetLimit bytes.
std::string italic(const std::string& text);
std::string bold(const std::string& text);

// A full-width table of one row: the left text left-aligned, the right text
// right-aligned; cut to cSnippetLimit bytes.
std::string alignLeftAndRight(const std::string& left, const std::string& right);
QString alignLeftAndRight(const QString& left, const QString& right);

// <a href="target" style="color:colour">text</a>, nothing escaped, cut to
// cSnippetLimit bytes.
QString link(const QString& target, const QString& text, const QString& colour);

// An ISO 8601 date and time printed in Qt's text form; empty for a text
// that is no such date.
QString readableDate(const std::string& isoDateTime);

// Replaces every occurrence of `macro` (case-sensitive) by `value`. A null
// text or label, a null or empty macro changes nothing; a null value is the
// empty text.
void replaceMacros(QString* text, const char* macro, const char* value);
// The same on the label's text, which is set back.
void replaceMacros(QLabel* label, const char* macro, const char* value);

// A text longer than n bytes cut in its middle: with h = n / 2 the first
// h - 2 bytes, "..." and the last h + 1 bytes. Below n = 4 the first part is
// empty, so the result is "..." and the last h + 1 bytes. A text of at most
// n bytes comes back unchanged.
std::string shortenStringAndFillWithDots(const std::string& text, unsigned int n);

// A text longer than n bytes cut at its end: the first n - 2 bytes and "..";
// below n = 2 just "..". A text of at most n bytes comes back unchanged.
std::string shortenStringAndTrailWithDots(const std::string& text, unsigned int n);

// Every backslash becomes "/", and "/" is appended unless the path ends with
// it. An empty path stays empty (it names no folder).
void makePathQtConform(QString& path);

}  // namespace tools
