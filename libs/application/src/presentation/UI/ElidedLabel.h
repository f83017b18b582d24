#pragma once
// A label that shows a text too long for its width shortened with an
// ellipsis, and offers the whole text as its tool tip; for texts such as a
// company name that may be longer than their place. Main thread only.
//
// The shortened text is computed by setText (for the current width) and on
// every resize. A text set through the QLabel base or a constructor is not
// shortened until the next setText or resize; until then the label paints
// as a QLabel.
#include <QLabel>
#include <QString>

class ElidedLabel : public QLabel {
  Q_OBJECT
public:
  explicit ElidedLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
  ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent = nullptr,
              Qt::WindowFlags flags = Qt::WindowFlags());

  // Sets the label's text and the same text as its tool tip, then computes
  // the shortened text for the current width. Hides QLabel::setText.
  void setText(const QString& text);
  // Computes the shortened text of the label's text for `width` pixels.
  void cacheElidedText(int width);

Q_SIGNALS:
  // At the end of a paint in which the shortened text differs from the text.
  void repaintAndElided();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  Qt::TextElideMode mElideMode;
  QString mElidedText;
};
