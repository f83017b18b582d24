#pragma once
// Reading and writing the text of labels and line edits as UTF-8 byte
// strings. Templates over the widget type that call the widget's own text
// members, so that a label class which hides QLabel::setText with its own
// (the eliding label) is written through that one; the caller includes the
// widget's header. A null widget is ignored (getText gives the empty text).
// Main thread only.
#include <QString>

#include <string>

namespace tools {

template <class Widget>
std::string getText(Widget* widget)
{
  if (!widget) return std::string();
  return widget->text().toUtf8().toStdString();
}

template <class Widget>
void setText(Widget* widget, const std::string& text)
{
  if (!widget) return;
  widget->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

// A null text sets the empty text.
template <class Widget>
void setText(Widget* widget, const char* text)
{
  if (!widget) return;
  widget->setText(QString::fromUtf8(text ? text : ""));
}

template <class Widget>
void clearText(Widget* widget)
{
  if (!widget) return;
  widget->setText(QString());
}

}  // namespace tools
