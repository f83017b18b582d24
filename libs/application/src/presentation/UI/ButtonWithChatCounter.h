#pragma once
// ButtonWithChatCounter: a push button that paints the number of unread
// chat postings as a 20 x 20 badge at its right-hand side ("*" above 99),
// from the picture at its picture path; no badge for 0, without a path or
// when the picture does not load. Main thread.
#include <QPixmap>
#include <QPushButton>
#include <QString>

class ButtonWithChatCounter : public QPushButton {
  Q_OBJECT

public:
  explicit ButtonWithChatCounter(QWidget* parent = nullptr);
  ButtonWithChatCounter(const QString& text, QWidget* parent = nullptr);

  void setPixmapPath(const QString& path) { mPixmapPath = path; }
  void setChatCount(int count);
  const QPixmap& badge() const { return mBadge; }
  // Where the badge's top-left corner goes on the button.
  QPoint badgePosition() const;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QPixmap mBadge;
  QString mPixmapPath;
};
