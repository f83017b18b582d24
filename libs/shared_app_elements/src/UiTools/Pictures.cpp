#include "UiTools/Pictures.h"

#include <QLabel>
#include <QPixmap>

namespace tools {

void assignScaled(QLabel* label, const QPixmap* picture)
{
  if (!label || !picture) return;
  const QPixmap shown = label->pixmap();
  const QSize target = shown.isNull() ? label->size() : shown.size();
  label->setPixmap(picture->scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

}  // namespace tools
