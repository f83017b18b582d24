#pragma once
// The outline check of a window: for each quoted text, whether a person
// sees all of it. A visible label, button or line edit of the window must
// show the text; it must lie inside its window (and every frame around it)
// and no other widget may cover it; a one-line text's advance must fit its
// contents rectangle, a wrapped or rich text's height the rectangle's
// height; the window's picture must hold pixels of the text's colour there;
// the window's size on the X server must be the size Qt gave it; and the
// picture of the text's rectangle, read back by Tesseract (TextReading.h),
// must hold the text with at most one misread character in ten.
//
// Main thread only, under the screen-test main. The window is shown when it
// is hidden; the picture is kept in the build tree (WindowPicture.h).
#include <QImage>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QWidget;

namespace norvale::testing {

enum class OutlineFault {
  Missing,        // no visible widget shows the text
  OutsideWindow,  // part of it lies outside the window or a frame around it
  Covered,        // another widget lies over it
  TooNarrow,      // a one-line text is wider than its contents rectangle
  TooLow,         // a wrapped or rich text is higher than its rectangle
  NoTextPixels,   // the picture holds no pixels of its colour there
  NotRead,        // the reader did not find it
  WindowSize,     // the server's window has another size (text empty)
};

const char* faultName(OutlineFault fault);

struct OutlineFinding {
  QString text;
  OutlineFault fault;
  QString detail;
};

struct OutlineReport {
  QImage picture;
  QString picturePath;  // where the picture was kept
  QString reading;      // what the reader read, "[...]" per text
  std::vector<OutlineFinding> findings;

  bool passed() const { return findings.empty(); }
  bool has(const QString& text, OutlineFault fault) const;
  // Whether some finding is about `text`.
  bool mentions(const QString& text) const;
  // One line per finding, for failure messages.
  std::string describe() const;
};

// `name` names the kept picture.
OutlineReport checkOutline(QWidget& window, const QStringList& texts, const QString& name);

}  // namespace norvale::testing
