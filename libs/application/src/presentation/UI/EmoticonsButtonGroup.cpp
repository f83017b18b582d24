#include "presentation/UI/EmoticonsButtonGroup.h"

#include "presentation/UI/EmoticonPushButton.h"
#include "presentation/UI/EmoticonsProvider.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

EmoticonsButtonGroup::EmoticonsButtonGroup(QWidget* parent, int pixmapSize) : QWidget(parent), mPixmapSize(pixmapSize)
{
  setupBox();
  createEmos();
}

EmoticonsButtonGroup::~EmoticonsButtonGroup() = default;

void EmoticonsButtonGroup::setupBox()
{
  setObjectName(QStringLiteral("EmoticonsButtonGroup"));
  setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  mLayout = new QHBoxLayout(this);
  mLayout->setObjectName(QStringLiteral("horizontalLayout"));
  mLayout->setSpacing(0);
  mLayout->setContentsMargins(0, 0, 0, 0);
  mLayout->setSizeConstraint(QLayout::SetDefaultConstraint);

  mGroupBox = new QGroupBox(this);
  mGroupBox->setObjectName(QStringLiteral("groupBox"));
  mGroupBox->setFlat(true);
  mGroupBox->setTitle(QString());
  mGroupBox->setAlignment(Qt::AlignCenter);
  mLayout->addWidget(mGroupBox);

  mGrid = new QGridLayout(mGroupBox);
  mGrid->setObjectName(QStringLiteral("gridLayout"));
  mGrid->setHorizontalSpacing(5);
  mGrid->setVerticalSpacing(5);
  mGrid->setContentsMargins(0, 0, 0, 0);

  QPalette pal = palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    pal.setBrush(group, QPalette::Window, QBrush(QColor(QStringLiteral("white")), Qt::SolidPattern));
  setPalette(pal);
}

void EmoticonsButtonGroup::createEmos()
{
  int row = 0, column = 0;
  QString path, code, toolTip;
  for (int index = 0; EmoticonsProvider::getEmoInfo(index, row, column, path, code, toolTip); ++index) {
    auto* button = new EmoticonPushButton(mGroupBox);
    connect(button, &QPushButton::clicked, button, &EmoticonPushButton::clicks);
    button->setObjectName(QStringLiteral("pushButton_%1_%2").arg(row).arg(column));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumSize(mPixmapSize, mPixmapSize);
    button->setMaximumSize(mPixmapSize, mPixmapSize);

    // A larger variant first; the plain picture where there is none.
    QString picturePath = path;
    picturePath.replace(QStringLiteral(".png"), QStringLiteral("_90.png"));
    QPixmap picture(picturePath);
    if (picture.isNull()) picture = QPixmap(picturePath.remove(QStringLiteral("_90")));
    if (!picture.isNull()) {
      button->setIcon(QIcon(picture.scaled(mPixmapSize, mPixmapSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
      button->setIconSize(QSize(mPixmapSize, mPixmapSize));
    }
    button->setFlat(true);
    mGrid->addWidget(button, row, column, 1, 1);

    const QByteArray context = QStringLiteral("EmoticonPushButton#%1#%2Tooltip").arg(row).arg(column).toUtf8();
    const QByteArray source = QStringLiteral("%1  :  %2").arg(code, toolTip).toUtf8();
    button->setToolTip(QCoreApplication::translate(context.constData(), source.constData()));

    connect(button, &EmoticonPushButton::clicker, this, &EmoticonsButtonGroup::emoPressed);
    mButtons.append(button);
  }
}

QPoint EmoticonsButtonGroup::placeOnScreen(const QPoint& cursor, const QSize& size, const QRect& available)
{
  QRect panel(cursor, size);
  if (!available.contains(panel)) {
    if (panel.bottom() > available.bottom()) panel.moveBottom(available.bottom());
    if (panel.right() > available.right()) panel.moveRight(available.right());
  }
  return panel.topLeft();
}

void EmoticonsButtonGroup::emoChooser(QWidget* parent, int pixmapSize, QTextEdit* richText, QPlainTextEdit* plainText)
{
  const QPoint cursor = QCursor::pos();
  QScreen* screen = parent != nullptr ? parent->screen() : nullptr;

  auto* panel = new EmoticonsButtonGroup(parent, pixmapSize);
  panel->setRelatedTextEdit(richText);
  panel->setRelatedPlainTextEdit(plainText);

  QPoint position = cursor;
  if (screen != nullptr) position = placeOnScreen(cursor, panel->sizeHint(), screen->availableGeometry());
  panel->move(position);
  panel->show();
}

void EmoticonsButtonGroup::emoPressed(EmoticonPushButton* button)
{
  hide();
  const int index = static_cast<int>(mButtons.indexOf(button));
  if (mRichText != nullptr) mRichText->insertHtml(EmoticonsProvider::imageName(index));
  if (mPlainText != nullptr) {
    mPlainText->setFocus(Qt::OtherFocusReason);
    mPlainText->insertPlainText(EmoticonsProvider::shortcutName(index));
    mPlainText->setFocus(Qt::OtherFocusReason);
  }
  deleteLater();
}
