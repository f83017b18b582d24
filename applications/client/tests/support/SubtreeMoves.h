#pragma once
// Watches, application-wide, for widgets that change parent while they
// already hold widgets of their own: each such move makes the style sheet
// engine restyle the whole moved subtree. A widget that gets its parent in
// its constructor has no children yet and does not count. Main thread only;
// it watches from construction to destruction.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QWidget>

namespace client::testing {

class SubtreeMoves : public QObject {
public:
  SubtreeMoves() { qApp->installEventFilter(this); }
  ~SubtreeMoves() override { qApp->removeEventFilter(this); }
  SubtreeMoves(const SubtreeMoves&) = delete;
  SubtreeMoves& operator=(const SubtreeMoves&) = delete;

  // The object names of the moved widgets, in the order of their moves.
  const QStringList& moved() const { return mMoved; }

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::ParentChange && watched->isWidgetType() &&
        !watched->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
      mMoved.append(watched->objectName());
    return false;
  }

private:
  QStringList mMoved;
};

}  // namespace client::testing
