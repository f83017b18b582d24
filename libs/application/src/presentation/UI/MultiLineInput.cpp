#include "presentation/UI/MultiLineInput.h"

#include <QAbstractScrollArea>
#include <QTextDocument>

MultiLineInput::MultiLineInput(QWidget* parent) : QPlainTextEdit(parent) {}

MultiLineInput::MultiLineInput(const QString& text, QWidget* parent) : QPlainTextEdit(text, parent) {}

QSize MultiLineInput::sizeHint() const { return QAbstractScrollArea::sizeHint(); }

void MultiLineInput::paintEvent(QPaintEvent* event)
{
  if (document()->toPlainText().isEmpty() && !hasFocus() && !mPlaceHolder.isEmpty()) drawPlaceHolderText(true);
  QPlainTextEdit::paintEvent(event);
}

void MultiLineInput::focusInEvent(QFocusEvent* event)
{
  drawPlaceHolderText(false);
  QPlainTextEdit::focusInEvent(event);
}

void MultiLineInput::drawPlaceHolderText(bool show)
{
  if (show == mPlaceHolderShown) return;
  QFont font = document()->defaultFont();
  font.setItalic(show);
  setFont(font);
  document()->setDefaultFont(font);
  // The flag first: the text change below is seen by the pane, which asks it.
  mPlaceHolderShown = show;
  setPlainText(show ? mPlaceHolder : QString());
}
