#include "presentation/UI/ChatRecordWidget.h"

#include "presentation/UI/ChatServerTime.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/values/DateTime.h"
#pragma pop_macro("emit")
#include "UiTools/StyleSheets.h"

#include <QAbstractTextDocumentLayout>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString colorName(unsigned int rgb) { return QColor(QRgb(rgb)).name(); }

QString bold(const QString& text) { return QStringLiteral("<b>") + text + QStringLiteral("</b>"); }

}  // namespace

ChatRecordWidget::ChatRecordWidget(application::service::DO_Repository* repository, const QString& name,
                                   const QString& message, application::dm::DateTime& time,
                                   const unsigned int& nameColor, const unsigned int& textColor,
                                   const unsigned int& background, bool isNew, const QPixmap* picture,
                                   QWidget* parent)
    : QWidget(parent), application::DM_AccessTools(repository)
{
  setObjectName(QStringLiteral("ChatRecordWidget"));
  setStyleSheet(QStringLiteral("#ChatRecordWidget { background-color: ") + colorName(background) +
                QStringLiteral(";}") + QString::fromStdString(tools::getContextMenuStyle()));

  mFont.setFamily(QStringLiteral("Interstate-Light"));
  mFont.setPixelSize(14);

  // A peer chooses its display name; it is shown as text, never as markup.
  mName = new QLabel(this);
  mName->setTextFormat(Qt::RichText);
  mName->setText(bold(name.toHtmlEscaped()));
  mName->setStyleSheet(QStringLiteral("QLabel { background-color: transparent; color: ") + colorName(nameColor) +
                       QStringLiteral(";}"));
  mName->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  mName->setFont(mFont);

  // Today's postings show their time, older ones their day; "today" is the
  // server's UTC day.
  const application::dm::DateTime now = ChatServerTime::now(services());
  QString when;
  if (now.ToSimpleDateString(true) != time.ToSimpleDateString(true)) {
    const QDate day = QDate::fromString(QString::fromStdString(time.ToSimpleDateString(false)), QStringLiteral("yyyy-MM-dd"));
    when = day.toString(tr("dd.MM.yyyy"));
  } else {
    when = QString::fromStdString(time.ToSimpleTimeString(false));
  }
  mDate = new QLabel(this);
  mDate->setTextFormat(Qt::RichText);
  mDate->setText(bold(when));
  mDate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  mDate->setFont(mFont);

  mText = new QTextBrowser(this);
  mText->setAcceptRichText(true);
  // A link in a peer's posting must not load its target (a local file
  // among them) into the pane.
  mText->setOpenLinks(false);
  mText->setOpenExternalLinks(false);
  mText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  mText->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  mText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mText->insertHtml(message);
  mText->setStyleSheet(QStringLiteral("QTextBrowser { background-color: transparent; color: ") + colorName(textColor) +
                       QStringLiteral(";}"));
  mText->setFont(mFont);
  mText->setLineWidth(1);

  mNewMark = new QLabel(this);
  mNewMark->setFixedSize(20, 20);
  if (isNew) markNew();

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(10, 10, 10, 10);
  row->addSpacing(2);
  auto* markColumn = new QVBoxLayout();
  markColumn->setContentsMargins(0, 0, 0, 0);
  markColumn->addWidget(mNewMark);
  row->addLayout(markColumn);
  if (picture != nullptr) {
    mPicture = new QLabel(this);
    mPicture->setPixmap(*picture);
    mPicture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(mPicture);
    row->addSpacing(2);
  }
  mContent = new QVBoxLayout();
  mContent->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  header->addWidget(mName, 0, Qt::AlignLeft);
  header->addItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Preferred));
  header->addWidget(mDate, 0, Qt::AlignRight);
  mContent->addLayout(header);
  mContent->addWidget(mText, 0, Qt::AlignTop);
  row->addLayout(mContent);

  setMinimumWidth(cMinimumWidth);
  connect(mText->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          &ChatRecordWidget::resizeTextEdit);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  resizeTextEdit(mText->document()->size());
}

ChatRecordWidget::~ChatRecordWidget() = default;

void ChatRecordWidget::markNew()
{
  mNewMark->setPixmap(QPixmap(QStringLiteral(":/shared/circle_down.png")));
  mNewMark->setStyleSheet(QStringLiteral("QLabel { background-color: transparent;}"));
}

bool ChatRecordWidget::showsNewMark() const { return !mNewMark->pixmap().isNull(); }

QString ChatRecordWidget::dateText() const { return mDate->text(); }

QString ChatRecordWidget::nameText() const { return mName->text(); }

void ChatRecordWidget::appendMessage(QString message, QRgb /*textColor*/, bool isNewMessage)
{
  mText->setReadOnly(true);
  mText->moveCursor(QTextCursor::End);
  mText->insertHtml(QStringLiteral("<br/>") + message);
  mText->moveCursor(QTextCursor::End);
  if (isNewMessage) markNew();
}

void ChatRecordWidget::appendMessage(QString message, QRgb textColor) { appendMessage(message, textColor, false); }

void ChatRecordWidget::newExpired()
{
  mNewMark->setPixmap(QPixmap());
  mNewMark->clear();
}

void ChatRecordWidget::resizeTextEdit(QSizeF size)
{
  mText->setFixedHeight(static_cast<int>(std::lround(size.height())));
}

void ChatRecordWidget::textEditTextChanged() { setLineSpacing(2); }

void ChatRecordWidget::setLineSpacing(int pixels)
{
  QTextCursor cursor(mText->document());
  for (QTextBlock block = mText->document()->begin(); block.isValid(); block = block.next()) {
    QTextBlockFormat format = block.blockFormat();
    if (format.topMargin() != pixels || format.bottomMargin() != pixels) {
      format.setTopMargin(pixels);
      cursor.setPosition(block.position());
      cursor.setBlockFormat(format);
    }
  }
}

void ChatRecordWidget::paintEvent(QPaintEvent* /*event*/)
{
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
