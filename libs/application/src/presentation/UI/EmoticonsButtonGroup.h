#pragma once
// EmoticonsButtonGroup: the popup panel of 3 rows of 5 emoticon buttons
// from which the user picks an emoticon while writing. emoChooser opens one
// at the mouse cursor, kept wholly on the parent's screen where it would
// pass the bottom or right edge. A pick inserts the inline picture into the
// related rich-text field, the code into the related plain-text field (and
// gives that field the focus), and deletes the panel; a panel closed
// without a pick is only hidden and goes with its parent.
//
// Main thread; the panel is a Qt child of the widget it was opened for.
#include <QList>
#include <QWidget>

class EmoticonPushButton;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPlainTextEdit;
class QTextEdit;

class EmoticonsButtonGroup : public QWidget {
  Q_OBJECT

public:
  static void emoChooser(QWidget* parent, int pixmapSize, QTextEdit* richText, QPlainTextEdit* plainText);

  EmoticonsButtonGroup(QWidget* parent, int pixmapSize);
  ~EmoticonsButtonGroup() override;

  // The buttons take their size at construction; a later size changes
  // nothing on this panel.
  void setWishedPixmapSize(int pixels) { mPixmapSize = pixels; }
  void setRelatedTextEdit(QTextEdit* edit) { mRichText = edit; }
  void setRelatedPlainTextEdit(QPlainTextEdit* edit) { mPlainText = edit; }

  // Where a panel of `size` opened at `cursor` goes on `available`: moved up
  // and left so that it does not pass the bottom or the right edge.
  static QPoint placeOnScreen(const QPoint& cursor, const QSize& size, const QRect& available);

public Q_SLOTS:
  void emoPressed(EmoticonPushButton* button);

private:
  void setupBox();
  void createEmos();

  QHBoxLayout* mLayout = nullptr;
  QGroupBox* mGroupBox = nullptr;
  QGridLayout* mGrid = nullptr;
  QList<EmoticonPushButton*> mButtons;
  int mPixmapSize;
  QTextEdit* mRichText = nullptr;
  QPlainTextEdit* mPlainText = nullptr;
};
