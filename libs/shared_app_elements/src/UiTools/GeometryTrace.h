#pragma once
// A small trace of window geometry for finding layout problems: lines
// appended to "protokoll_rects.txt" in the working folder, each ending in
// "\r\n" and flushed at once. The file is opened (and truncated) on the
// first trace call of the process and kept open; it is never opened through
// a symbolic link at its name. While it cannot be opened, trace calls write
// nothing and the next call tries again. Main thread only.
class QPoint;
class QRect;
class QSize;
class QWidget;

namespace tools {

// The text (a null text as the empty one).
void printText(const char* text);
// label, " x=", x, " y=", y
void printPos(const char* label, QPoint pos);
// label, " w=", width, " h=", height
void printSize(const char* label, QSize size);
// label, " : x=", left, " y=", top, " w=", width, " h=", height; a null
// rectangle writes the label alone.
void printRect(const char* label, QRect* rect);
// The label as a line; then for a widget its position ("  Pos:"), minimum
// size ("  Min:"), maximum size ("  Max:"), size hint ("  Hin:") and size
// ("  Siz:"), one line each.
void printWidgetGeom(const char* label, QWidget* widget);

}  // namespace tools
