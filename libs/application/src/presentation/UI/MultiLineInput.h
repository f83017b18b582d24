#pragma once
// MultiLineInput: the chat input, a plain multi-line field that shows a
// placeholder in italics while it is empty and has no focus. The
// placeholder stands in the document while shown, so a sender asks
// isPlaceHolderTextCurrentlyShown before taking the text. The field keeps
// the height its layout gives it. Main thread.
#include <QPlainTextEdit>
#include <QString>

class MultiLineInput : public QPlainTextEdit {
  Q_OBJECT

public:
  explicit MultiLineInput(QWidget* parent = nullptr);
  MultiLineInput(const QString& text, QWidget* parent = nullptr);

  void setPlaceHolderText(const QString& text) { mPlaceHolder = text; }
  bool isPlaceHolderTextCurrentlyShown() const { return mPlaceHolderShown; }
  void drawPlaceHolderText(bool show);

  QSize sizeHint() const override;

  // Kept for the pane's calls; the field's height is its layout's.
  void setup() {}
  void fitToDocument(Qt::Orientations) {}
  void modifyHeight(int) {}
  void resetSize() {}

Q_SIGNALS:
  void heightChanged(int height);

protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  QString mPlaceHolder;
  bool mPlaceHolderShown = false;
};
