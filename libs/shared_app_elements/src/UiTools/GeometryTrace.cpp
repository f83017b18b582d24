#include "UiTools/GeometryTrace.h"

#include "io/unix/FileSystemCalls.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdio>
#include <string>

namespace tools {
namespace {

constexpr const char* cTraceFileName = "protokoll_rects.txt";

// The process-wide trace file; null until an open succeeds.
std::FILE* traceFile()
{
  static std::FILE* file = nullptr;
  // "w" truncates; the foundation's stream opening does not follow a link
  // at the name, so a planted link cannot make us truncate another file.
  if (!file) file = hx::platform::openStream(cTraceFileName, "w", false);
  return file;
}

void writeLine(const std::string& text)
{
  std::FILE* file = traceFile();
  if (!file) return;
  std::fputs(text.c_str(), file);
  std::fputs("\r\n", file);
  std::fflush(file);
}

std::string labelText(const char* label) { return label ? label : ""; }

}  // namespace

void printText(const char* text) { writeLine(labelText(text)); }

void printPos(const char* label, QPoint pos)
{
  writeLine(labelText(label) + " x=" + std::to_string(pos.x()) + " y=" + std::to_string(pos.y()));
}

void printSize(const char* label, QSize size)
{
  writeLine(labelText(label) + " w=" + std::to_string(size.width()) + " h=" + std::to_string(size.height()));
}

void printRect(const char* label, QRect* rect)
{
  if (!rect) {
    writeLine(labelText(label));
    return;
  }
  writeLine(labelText(label) + " : x=" + std::to_string(rect->left()) + " y=" + std::to_string(rect->top()) +
            " w=" + std::to_string(rect->width()) + " h=" + std::to_string(rect->height()));
}

void printWidgetGeom(const char* label, QWidget* widget)
{
  printText(label);
  if (!widget) return;
  printPos("  Pos:", widget->pos());
  printSize("  Min:", widget->minimumSize());
  printSize("  Max:", widget->maximumSize());
  printSize("  Hin:", widget->sizeHint());
  printSize("  Siz:", widget->size());
}

}  // namespace tools
