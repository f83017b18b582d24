#include "presentation/UI/ChatBase.h"

#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/EmoticonsButtonGroup.h"
#include "presentation/UI/LineDelim.h"
#include "presentation/UI/MultiLineInput.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/inquiry/InquiryAbstractToClipboardService.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/inquiry/InquiryReportToClipboardService.h"
#include "domainmodel/log/Posting.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"
#pragma pop_macro("emit")
#include "UiTools/StyleSheets.h"
#include "UiTools/TextSnippets.h"

#include <QCursor>
#include <QEvent>
#include <algorithm>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLayoutItem>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using application::dm::ChatRecord;
using application::dm::Posting;

namespace {

QSpacerItem* bottomGatheringSpacer() { return new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding); }

}  // namespace

ChatBase::ChatBase(QWidget* parent) : QWidget(parent), mSeparator(new LineDelim(nullptr)) {}

ChatBase::~ChatBase()
{
  disconnect_all();
  mUser = SmartPtr<application::dm::User>();
  mInquiry = SmartPtr<application::dm::InquiryRdModelProjection>();
  mSummary = SmartPtr<application::dm::InquiryAbstractValue>();
  // A separator that no layout took has no parent to delete it.
  if (mSeparator != nullptr && mSeparator->parent() == nullptr) delete mSeparator;
}

void ChatBase::unbindData()
{
  disconnect_all();
  mUser = SmartPtr<application::dm::User>();
  mInquiry = SmartPtr<application::dm::InquiryRdModelProjection>();
  mSummary = SmartPtr<application::dm::InquiryAbstractValue>();
  mShownCount = 0;
  mShownKeys.clear();
  mShownMark = {};
  mFilled = false;
}

bool ChatBase::takeLiveBinding(application::service::DO_Repository& repository,
                               const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                               const SmartPtr<application::dm::User>& user)
{
  application::DM_AccessTools::setup(&repository);
  mUser = user;
  mInquiry = inquiry;
  return bool(mInquiry);
}

void ChatBase::takeSummary(application::service::DO_Repository& repository,
                           const SmartPtr<application::dm::InquiryAbstractValue>& summary)
{
  application::DM_AccessTools::setup(&repository);
  mSummary = summary;
}

void ChatBase::copyRecordToClipboard(const ChatRecord& record)
{
  application::dm::InquiryAbstractToClipboardService::copyReport(
      application::dm::InquiryReportToClipboardService::getChatRecordAsString(record));
}

std::string ChatBase::displayName() const
{
  if (mUser) return mUser->displayName();
  if (mSummary) return mSummary->clientDisplayName;
  return std::string();
}

application::dm::UserIdentity ChatBase::userIdentity() const
{
  if (mUser) return mUser->userIdentity();
  return application::dm::UserIdentity();
}

bool ChatBase::meCanEditEntries() const
{
  if (!mInquiry || !mInquiry->isConnectedToServer()) return false;
  if (mUser && mUser->isSupporter()) {
    const SmartPtr<application::dm::Supporter> supporter(static_cast<application::dm::Supporter*>(mUser.get()));
    if (!mInquiry->isAssignedSupporter(supporter) && !mInquiry->isReservedSupporter(supporter)) return false;
  }
  return !mInquiry->isFinished() && mInquiry->isActiveInquiry();
}

bool ChatBase::mayUseChat() const
{
  if (!mInquiry || !mInquiry->isConnectedToServer()) return false;
  if (!meCanEditEntries()) {
    if (!mInquiry->hasAssignedSession()) return false;
    const SmartPtr<application::dm::Session> session = mInquiry->assignedSession();
    if (!session || !session->isSessionParticipant(mUser)) return false;
  }
  return !mInquiry->isFinished();
}

void ChatBase::updateChatInputView()
{
  const bool may = mayUseChat();
  if (mChatInput != nullptr) mChatInput->setEnabled(may);
  if (mEmoticonButton != nullptr) mEmoticonButton->setEnabled(may);
}

std::string ChatBase::postingText(const SmartPtr<Posting>& posting) const { return posting->postingText(); }

QString ChatBase::richText(const SmartPtr<Posting>& posting) const
{
  QString text = QString::fromStdString(tools::color(cTextColor, tools::html(postingText(posting))));
  text.replace(QStringLiteral("&#xA;"), QStringLiteral("<br/>"), Qt::CaseSensitive);
  return text;
}

void ChatBase::appendToChat(application::service::DO_Repository& repository, const SmartPtr<Posting>& posting,
                            bool isNew)
{
  if (!posting || mRecordContainer == nullptr) return;
  const bool own = posting->senderName == displayName();
  if (own) isNew = false;
  const QString text = richText(posting);

  const bool joins = mCurrentPosting != nullptr && posting->senderName == mAuthorOfNewestGroup &&
                     posting->time.ToSimpleTimeString(false) == mTimeOfNewestGroup.ToSimpleTimeString(false);
  if (joins) {
    mCurrentPosting->appendMessage(text, cTextColor, isNew);
  } else {
    mAuthorOfNewestGroup = posting->senderName;
    mTimeOfNewestGroup = posting->time;
    application::dm::DateTime time = posting->time;
    // Both are made inside their block: a widget moved into the styled
    // record area later has its style sheets resolved a second time, for
    // itself and every child.
    QVBoxLayout* layout = blockForNewGroup();
    auto* line = new QFrame(mBlock);
    line->setFixedHeight(2);
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    line->setStyleSheet(QStringLiteral("background-color: ") + QColor(QRgb(own ? cOwnGroupLine : cOtherGroupLine)).name() +
                        QStringLiteral(";"));
    mCurrentPosting = new ChatRecordWidget(&repository, QString::fromStdString(posting->senderName), text, time,
                                           cNameColor, own ? cOwnAreaColor : cOtherAreaColor,
                                           own ? cOwnBackground : cOtherBackground, isNew, nullptr, mBlock);
    layout->addWidget(line, 0, Qt::AlignTop);
    layout->addWidget(mCurrentPosting);
    ++mGroupsInBlock;
    // The block's layout keeps its new size to itself until its next
    // activation; the container's size hint below must count it now.
    mBlock->updateGeometry();
  }
  // The container grows to its size hint's height at once, so that the
  // scroll range counts the new group. Its width stays: the scroll area,
  // which makes the container as wide as its viewport, would widen it again
  // at once, and each of the two width changes lays out the text of every
  // group shown.
  mRecordContainer->resize(mRecordContainer->width(), mRecordContainer->sizeHint().height());
  if (!own) setupChatTimer(posting);
  if (mScrollArea != nullptr) mScrollArea->viewport()->update();
}

void ChatBase::appendToChat(application::service::DO_Repository& repository, const ChatRecord& record)
{
  for (const auto& entry : record) appendToChat(repository, entry.second, false);
}

void ChatBase::updateChatRecordView(application::service::DO_Repository& repository, const ChatRecord& record,
                                    bool isNew)
{
  if (mShownCount == 0) {
    clearOutput(nullptr);
    mShownKeys.clear();
    mShownMark = {};
  }
  // The first postings after a binding are the chat as it stood: none is
  // new. Later ones are, also the first of a chat that was empty.
  const bool firstFill = !mFilled;
  mFilled = true;
  // Appending is right only while the shown postings are the record's
  // beginning; otherwise the record area is rebuilt, so that no posting is
  // shown twice and none out of its place.
  const application::dm::ChatRecordKeyOrder less;
  bool prefix = mShownKeys.size() <= record.size();
  auto entry = record.begin();
  if (prefix && mShownMark.size == mShownKeys.size() && record.onlyAppendedSince(mShownMark)) {
    // The record's entries are those shown, grown at their end only: the
    // new postings are its last ones, found without a walk over the shown.
    entry = std::prev(record.end(), static_cast<std::ptrdiff_t>(record.size() - mShownKeys.size()));
  } else {
    // Keys are equivalent in the record's order exactly when their
    // milliseconds and their sender names are equal; testing that directly
    // spares the two-way comparison per shown posting.
    for (size_t i = 0; prefix && i < mShownKeys.size(); ++i, ++entry)
      prefix = entry->first.first.totalMs() == mShownKeys[i].first.totalMs() && entry->first.second == mShownKeys[i].second;
  }
  mShownMark = record.mark();
  if (prefix && entry == record.end()) return;

  if (prefix && !firstFill) {
    // Only the new postings' keys join the shown ones.
    for (; entry != record.end(); ++entry) {
      mShownKeys.push_back(entry->first);
      appendToChat(repository, entry->second, isNew);
    }
    mShownCount = static_cast<unsigned int>(record.size());
    return;
  }
  if (firstFill) {
    appendToChat(repository, record);
  } else {
    const std::vector<application::dm::ChatRecordKey> before = mShownKeys;
    clearOutput(nullptr);
    for (const auto& posting : record) {
      const bool wasShown = std::binary_search(before.begin(), before.end(), posting.first, less);
      appendToChat(repository, posting.second, isNew && !wasShown);
    }
  }
  mShownKeys.clear();
  for (const auto& posting : record) mShownKeys.push_back(posting.first);
  mShownCount = static_cast<unsigned int>(record.size());
}

QVBoxLayout* ChatBase::blockForNewGroup()
{
  if (mBlock == nullptr || mGroupsInBlock >= cGroupsPerBlock) {
    mBlock = new QWidget();
    mBlock->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(mBlock);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    static_cast<QVBoxLayout*>(mRecordContainer->layout())->addWidget(mBlock);
    mGroupsInBlock = 0;
  }
  return static_cast<QVBoxLayout*>(mBlock->layout());
}

void ChatBase::clearOutput(QTextBrowser* /*unused*/)
{
  if (mRecordContainer == nullptr) return;
  if (QLayout* old = mRecordContainer->layout()) {
    while (QLayoutItem* item = old->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    delete old;
  }
  if (mScrollArea != nullptr) mScrollArea->verticalScrollBar()->setMaximum(0);
  auto* layout = new QVBoxLayout();
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  layout->addItem(bottomGatheringSpacer());
  mRecordContainer->setLayout(layout);
  mRecordContainer->setMinimumSize(0, 0);
  mCurrentPosting = nullptr;
  mBlock = nullptr;
  mGroupsInBlock = 0;
  mAuthorOfNewestGroup.clear();
}

std::vector<ChatRecordWidget*> ChatBase::postingWidgets() const
{
  std::vector<ChatRecordWidget*> found;
  if (mRecordContainer == nullptr || mRecordContainer->layout() == nullptr) return found;
  QLayout* layout = mRecordContainer->layout();
  for (int i = 0; i < layout->count(); ++i) {
    QWidget* block = layout->itemAt(i)->widget();
    QLayout* groups = block != nullptr ? block->layout() : nullptr;
    if (groups == nullptr) continue;
    for (int j = 0; j < groups->count(); ++j)
      if (auto* widget = qobject_cast<ChatRecordWidget*>(groups->itemAt(j)->widget())) found.push_back(widget);
  }
  return found;
}

void ChatBase::emptyChatInput()
{
  if (mChatInput == nullptr) return;
  if (!mChatInput->isPlaceHolderTextCurrentlyShown()) mChatInput->clear();
}

void ChatBase::deleteInputParts()
{
  delete mInputFrame;
  mInputFrame = nullptr;
  mChatInput = nullptr;
  mEmoticonButton = nullptr;
  delete mSeparator;
  mSeparator = nullptr;
}

// --- Building blocks -------------------------------------------------------

QVBoxLayout* ChatBase::setupPaneHead(const QString& name, QSizePolicy::Policy vertical, const QString& copyToolTip)
{
  if (objectName().isEmpty()) setObjectName(name);
  resize(318, 287);
  setSizePolicy(QSizePolicy::Expanding, vertical);
  setupFont();
  setupFrameTool();
  setupCopyButton();
  mCopyButton->setToolTip(copyToolTip);
  auto* layout = new QVBoxLayout(this);
  layout->setObjectName(QStringLiteral("verticalLayout"));
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mFrameTool);
  return layout;
}

void ChatBase::setupFont()
{
  mFont.setFamily(QStringLiteral("Interstate-Light"));
  mFont.setPixelSize(14);
}

void ChatBase::setupFrameTool()
{
  mFrameTool = new QFrame(this);
  mFrameTool->setObjectName(QStringLiteral("frameTool"));
  mFrameTool->setMinimumSize(0, 42);
  mFrameTool->setMaximumSize(16777215, 42);
  mFrameTool->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
  mFrameTool->setFrameShape(QFrame::NoFrame);
  mFrameTool->setFrameShadow(QFrame::Plain);
  mFrameTool->setLineWidth(0);
}

void ChatBase::setupCopyButton()
{
  mCopyButton = new QPushButton(mFrameTool);
  mCopyButton->setObjectName(QStringLiteral("pushButtonCopyContent"));
  mCopyButton->setFixedSize(17, 19);
  mCopyButton->setCursor(Qt::PointingHandCursor);
  mCopyButton->setFocusPolicy(Qt::TabFocus);
  mCopyButton->setStyleSheet(QStringLiteral(
      "QPushButton { border: none; background-image: url(:/shared/copy_normal.png); background-repeat: no-repeat; }"
      "QPushButton:hover { background-image: url(:/shared/copy_hover.png); }"));
  auto* layout = new QHBoxLayout(mFrameTool);
  layout->setObjectName(QStringLiteral("horizontalLayout_2"));
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 20, 0);
  layout->addItem(new QSpacerItem(276, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addWidget(mCopyButton);
}

void ChatBase::setupScrollArea()
{
  mScrollArea = new QScrollArea(this);
  mScrollArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  mScrollArea->setMinimumSize(0, 0);
  mScrollArea->setMaximumSize(16777215, 16777215);
  mScrollArea->setContentsMargins(0, 0, 0, 0);
  mScrollArea->setFrameShape(QFrame::NoFrame);
  mScrollArea->setFrameShadow(QFrame::Plain);
  mScrollArea->setStyleSheet(QStringLiteral("border: none; margin: 0 0 0 0;"));
  mScrollArea->setWidgetResizable(true);
}

void ChatBase::setupChatOutput()
{
  mRecordContainer = new QWidget();
  mRecordContainer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  mRecordContainer->setMinimumSize(0, 0);
  mRecordContainer->setMaximumSize(16777215, 16777215);
  mRecordContainer->setFont(mFont);
  mRecordContainer->setContentsMargins(0, 0, 0, 0);
  auto* layout = new QVBoxLayout(mRecordContainer);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  layout->addItem(bottomGatheringSpacer());
}

QWidget* ChatBase::createUpperLine() const
{
  auto* line = new QFrame();
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setObjectName(QStringLiteral("upperLine"));
  line->setStyleSheet(QStringLiteral("color: #CBC2C2;"));
  line->setContentsMargins(0, 0, 0, 0);
  line->setLineWidth(1);
  return line;
}

QWidget* ChatBase::createLowerLine() const
{
  auto* line = new QFrame();
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setObjectName(QStringLiteral("lowerLine"));
  line->setStyleSheet(QStringLiteral("color: #CBC2C2;"));
  return line;
}

void ChatBase::setupChatInputArea()
{
  setupFrameInput();
  auto* layout = new QHBoxLayout(mInputFrame);
  layout->setObjectName(QStringLiteral("horizontalLayout"));
  setupChatInput();
  layout->addWidget(mChatInput);
  setupEmoticonButton();
  layout->addWidget(mEmoticonButton, 0, Qt::AlignRight);
  layout->setContentsMargins(10, 5, 10, 5);
}

void ChatBase::setupFrameInput()
{
  mInputFrame = new QFrame();
  mInputFrame->setObjectName(QStringLiteral("frameInput"));
  mInputFrame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  mInputFrame->setMinimumSize(0, 0);
  mInputFrame->setMaximumSize(16777215, 16777215);
  mInputFrame->setAutoFillBackground(false);
  mInputFrame->setStyleSheet(QStringLiteral("background-color:white"));
  mInputFrame->setFrameShape(QFrame::Box);
  mInputFrame->setFrameShadow(QFrame::Sunken);
  mInputFrame->setFixedHeight(cMinInputFrameHeight);
}

void ChatBase::setupChatInput()
{
  mChatInput = new MultiLineInput(mInputFrame);
  mChatInput->setObjectName(QStringLiteral("chatInput"));
  mChatInput->setFont(mFont);
  mChatInput->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  mChatInput->viewport()->setProperty("cursor", QVariant(QCursor(Qt::IBeamCursor)));
  mChatInput->setFocusPolicy(Qt::StrongFocus);
  mChatInput->setStyleSheet(
      QStringLiteral("#chatInput { background-color: rgb(255, 255, 255); font-family: \"Interstate-Light\"; }") +
      QString::fromStdString(tools::getContextMenuStyle()));
  mChatInput->setFrameShape(QFrame::Panel);
  mChatInput->setFrameShadow(QFrame::Plain);
  mChatInput->setLineWidth(0);
  mChatInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mChatInput->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mChatInput->setTabChangesFocus(true);
}

void ChatBase::setupEmoticonButton()
{
  mEmoticonButton = new QPushButton(mInputFrame);
  mEmoticonButton->setObjectName(QStringLiteral("pushButtonEmoticon"));
  mEmoticonButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  mEmoticonButton->setFixedSize(27, 30);
  mEmoticonButton->setCursor(Qt::PointingHandCursor);
  mEmoticonButton->setFocusPolicy(Qt::NoFocus);
  mEmoticonButton->setAutoFillBackground(false);
  mEmoticonButton->setToolTip(tr("Emoticon einfügen"));
  mEmoticonButton->setStyleSheet(
      QStringLiteral("#pushButtonEmoticon { background-color: white; background-repeat: no-repeat; border: none; }"));
  mEmoticonButton->setIcon(QIcon(QStringLiteral(":/emoticon/emoticon_grin.png")));
  mEmoticonButton->setIconSize(QSize(16, 16));
  mEmoticonButton->setFlat(false);
}

// --- Slots and events ------------------------------------------------------

void ChatBase::onSendInput()
{
  if (mChatInput == nullptr) return;
  if (!mChatInput->toPlainText().isEmpty() && !mChatInput->isPlaceHolderTextCurrentlyShown()) {
    overtakeChatInput();
    mChatInput->document()->setTextWidth(mChatInput->viewport()->width());
  }
  mChatInput->setFocus(Qt::OtherFocusReason);
}

void ChatBase::onCreateEmoticonsPanel() { EmoticonsButtonGroup::emoChooser(this, 14, nullptr, mChatInput); }

int ChatBase::inputMustBeShortend() const
{
  if (mChatInput == nullptr || mInputLineBreakLimit == 0) return -1;
  const QString text = mChatInput->toPlainText();
  unsigned int count = 0;
  for (int i = 0; i < text.size(); ++i)
    if (text.at(i) == QLatin1Char('\n') && ++count == mInputLineBreakLimit) return i;
  return -1;
}

void ChatBase::shortenInputTo(int position)
{
  const QString shortened = mChatInput->toPlainText().left(position) + QStringLiteral("...");
  mChatInput->clear();
  mChatInput->document()->setPlainText(shortened);
  mChatInput->moveCursor(QTextCursor::End);
}

void ChatBase::onChatInputChanged()
{
  const int position = inputMustBeShortend();
  if (position >= 0) shortenInputTo(position);
}

void ChatBase::onCopyContentToClipboard() { copyContentToClipboard(); }

void ChatBase::onResizeInputOutput(int offset)
{
  if (mScrollArea == nullptr || mInputFrame == nullptr) return;
  const int recordHeight = mRecordHeight - offset;
  if (recordHeight < cMinRecordHeight || mInputFrameHeight + offset < cMinInputFrameHeight) return;
  mScrollArea->resize(mScrollArea->width(), recordHeight);
  mInputFrame->setFixedHeight(mInputFrameHeight + offset);
}

void ChatBase::onInitHeights()
{
  if (mScrollArea != nullptr) mRecordHeight = mScrollArea->height();
  if (mInputFrame != nullptr) mInputFrameHeight = mInputFrame->height();
  if (mChatInput != nullptr) mInputHeight = mChatInput->height();
}

void ChatBase::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  onInitHeights();
}

void ChatBase::arangeScrollBar(int /*min*/, int max)
{
  if (mScrollArea != nullptr) mScrollArea->verticalScrollBar()->setValue(max);
}

bool ChatBase::eventFilter(QObject* watched, QEvent* event)
{
  if (mChatInput == nullptr || watched != mChatInput) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) {
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) removeAllFromCounter();
    return QWidget::eventFilter(watched, event);
  }
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);

  removeAllFromCounter();
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QWidget::eventFilter(watched, event);
  if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
    QTextCursor cursor(mChatInput->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    mChatInput->setTextCursor(cursor);
  } else {
    overtakeChatInput();
  }
  mChatInput->document()->setTextWidth(mChatInput->viewport()->width());
  return true;
}
