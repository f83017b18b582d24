#pragma once
// Reading a window's picture back as text, the way a person would read it:
// Tesseract's German model on the picture made grey, with dark bars turned
// light-on-dark to dark-on-light, enlarged three times. Main thread or any
// one thread at a time; runs the tesseract program (package tesseract-ocr
// with tesseract-ocr-deu) as a child with one worker thread.
#include <QImage>
#include <QString>

namespace norvale::testing {

// How long one reading may take.
constexpr int cReadingSeconds = 60;

struct Reading {
  bool ok = false;
  QString text;   // what was read, every run of blanks and line ends as one blank
  QString error;  // why nothing was read
};

// The picture as it goes to the reader (8-bit grey, 3 x the size).
QImage preparedForReading(const QImage& picture);

// How the text lies in the picture: one line, a block of lines, or short
// texts scattered over a window.
enum class TextLayout { Line, Block, Sparse };

Reading readText(const QImage& picture, TextLayout layout = TextLayout::Sparse);

// The fewest characters to insert, drop or change in some stretch of `text`
// to make it `wanted` (the misread characters).
int misreadCharacters(const QString& wanted, const QString& text);

// Whether `text` holds `wanted` with at most one misread character in ten.
bool holdsText(const QString& text, const QString& wanted);

}  // namespace norvale::testing
