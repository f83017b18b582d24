#pragma once
// ChatRecordWidget: one group of consecutive postings of one author in a
// chat pane: the author's name, the day or time of the group's first
// posting, the texts as rich text, and a mark while a posting of the group
// is new. The widget grows with its text and is never narrower than 240
// pixels. The name is shown as text (markup in a display name is escaped);
// the texts are rich text, links in them are not followed.
//
// Main thread; the chat pane owns it through its record container.
#pragma push_macro("emit")
#undef emit
#include "presentation/applet/DM_AccessTools.h"
#pragma pop_macro("emit")

#include <QFont>
#include <QRgb>
#include <QWidget>

class QLabel;
class QTextBrowser;
class QVBoxLayout;
class QPixmap;

namespace application::dm {
class DateTime;
}

class ChatRecordWidget : public QWidget, private application::DM_AccessTools {
  Q_OBJECT

public:
  static constexpr int cMinimumWidth = 240;

  ChatRecordWidget(application::service::DO_Repository* repository, const QString& name, const QString& message,
                   application::dm::DateTime& time, const unsigned int& nameColor, const unsigned int& textColor,
                   const unsigned int& background, bool isNew, const QPixmap* picture, QWidget* parent);
  ~ChatRecordWidget() override;

  void setLineSpacing(int pixels);

  // For the pane's tests and screenshots.
  bool showsNewMark() const;
  QString dateText() const;
  QString nameText() const;
  QTextBrowser* textArea() const { return mText; }

public Q_SLOTS:
  void appendMessage(QString message, QRgb textColor, bool isNewMessage);
  void appendMessage(QString message, QRgb textColor);
  void newExpired();
  void resizeTextEdit(QSizeF size);
  void textEditTextChanged();
  void paintEvent(QPaintEvent* event) override;

private:
  void markNew();

  QLabel* mNewMark = nullptr;
  QLabel* mPicture = nullptr;
  QLabel* mName = nullptr;
  QTextBrowser* mText = nullptr;
  QLabel* mDate = nullptr;
  QFont mFont;
  QVBoxLayout* mContent = nullptr;
};
