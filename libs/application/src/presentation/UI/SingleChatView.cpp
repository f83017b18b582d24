#include "presentation/UI/SingleChatView.h"

#include "presentation/UI/ChatCounter.h"
#include "presentation/UI/ChatRecordWidget.h"
#include "presentation/UI/ChatTimer.h"
#include "presentation/UI/EmoticonsProvider.h"
#include "presentation/UI/LineDelim.h"
#include "presentation/UI/MultiLineInput.h"

#pragma push_macro("emit")
#undef emit
#include "StringUtils.h"
#include "domainmodel/inquiry/InquiryAbstractValue.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/User.h"
#pragma pop_macro("emit")
#include "UiTools/StyleSheets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

SingleChatView::SingleChatView(QWidget* parent) : ChatBase(parent) { setupUI(); }

SingleChatView::~SingleChatView()
{
  disconnect_all();
  // Their postings count as read; the timers go now, as no event loop may
  // run after the pane.
  const QList<ChatTimer*> timers = mTimers;
  finishTimers();
  qDeleteAll(timers);
  mCounter.reset();
  unbindData();
}

void SingleChatView::setupUI()
{
  QVBoxLayout* layout = setupPaneHead(QStringLiteral("SingleChatView"), QSizePolicy::Expanding,
                                       tr("Kopiert die Chat-Daten in die Zwischenablage"));
  setupScrollArea();
  setupChatOutput();
  layout->addWidget(createUpperLine());
  layout->addSpacing(0);
  mScrollArea->setWidget(mRecordContainer);
  layout->addWidget(mScrollArea);
  mLowerLine = createLowerLine();
  layout->addWidget(mLowerLine);
  layout->addWidget(mSeparator);
  setupChatInputArea();
  auto* inputRow = new QHBoxLayout();
  inputRow->setContentsMargins(20, 10, 20, 10);
  inputRow->addWidget(mInputFrame);
  layout->addLayout(inputRow);

  QObject::connect(mChatInput, &QPlainTextEdit::textChanged, this, &SingleChatView::onChatInputChanged);
  QObject::connect(mEmoticonButton, &QPushButton::clicked, this, &SingleChatView::onCreateEmoticonsPanel);
  QObject::connect(mCopyButton, &QPushButton::clicked, this, &SingleChatView::onCopyContentToClipboard);
  QObject::connect(mSeparator, &LineDelim::emitOffset, this, &SingleChatView::onResizeInputOutput);
  QObject::connect(mSeparator, &LineDelim::initSig, this, &SingleChatView::onInitHeights);
  QObject::connect(mScrollArea->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SingleChatView::arangeScrollBar);
  tools::setStylesheetForScrollbar(mScrollArea->verticalScrollBar(), QStringLiteral("chatRecordVerticalScrollBar"));
  mChatInput->installEventFilter(this);
  QMetaObject::connectSlotsByName(this);
  tools::setPixelSizeTo(mChatInput, 14);
  mChatInput->setPlaceHolderText(tr("Geben Sie eine Nachricht ein"));
}

void SingleChatView::bindDataForClientWithInput(application::service::DO_Repository& repository,
                                                const SmartPtr<application::dm::InquiryRdModelProjection>& inquiry,
                                                const SmartPtr<application::dm::User>& user)
{
  disconnect_all();
  finishTimers();
  unbindData();
  // A new binding starts with an empty input; updates never empty it.
  emptyChatInput();
  if (!takeLiveBinding(repository, inquiry, user)) return;
  if (mInquiry->chatChangedEvent().connect(this, &SingleChatView::onChatChanged, getThreadInfo())) updateView();
  mInquiry->changeSignal().connect(this, &SingleChatView::onInquiryChanged, getThreadInfo());
  mInquiry->notifyChange();
  mPointerInside = true;
  if (mInquiry->isMySelfInteresstedInChat(mUser)) makeCounter();
}

void SingleChatView::onChatChanged(const SmartPtr<application::dm::Chat>& /*chat*/) { updateView(); }

void SingleChatView::onInquiryChanged()
{
  updateChatInputView();
  if (mInquiry && mInquiry->isMySelfInteresstedInChat(mUser)) makeCounter();
}

void SingleChatView::makeCounter()
{
  if (!mInquiry || !mInquiry->hasAssignedChat() || objects() == nullptr) return;
  const SmartPtr<application::dm::Chat> chat = mInquiry->assignedChat();
  // Every change of the case (a description edit, a participant joining)
  // comes here. A new counter would start at the server's time of now and
  // forget the postings that are still unread and still marked new; so the
  // counter of the same chat and user goes on, and only reports again.
  if (mCounter && mCounter->countsFor(chat, mUser)) {
    mCounter->forceUpdate();
    return;
  }
  mCounter = ChatCounter::create(*objects(), chat, mUser);
  QObject::connect(mCounter.get(), &ChatCounter::amountChanged, this, &SingleChatView::onChangedAmountOfMessages);
  mCounter->forceUpdate();
}

void SingleChatView::updateView()
{
  // Reached again from inside (the read timers let events through): the
  // running update goes once more instead, over the newest record.
  if (mUpdating) {
    mUpdateAgain = true;
    return;
  }
  if (!mInquiry || objects() == nullptr) return;
  mUpdating = true;
  do {
    mUpdateAgain = false;
    const application::dm::ChatRecord record = mInquiry->assignedChatRecords();
    updateChatRecordView(*objects(), record, true);
  } while (mUpdateAgain && mInquiry);
  mUpdating = false;
  updateChatInputView();
}

std::string SingleChatView::postingText(const SmartPtr<application::dm::Posting>& posting) const
{
  std::string text = posting->postingText();
  EmoticonsProvider::toImage(text);
  return text;
}

bool SingleChatView::timersMayRun() const
{
  return QApplication::activeWindow() != nullptr && mPointerInside && isVisible();
}

void SingleChatView::setupChatTimer(const SmartPtr<application::dm::Posting>& posting)
{
  ChatRecordWidget* widget = currentPostingWidget();
  // A rebuilt record area shows a still unread posting again: its timer
  // goes on, now for the new widget. Equal postings have equal times, so
  // the walk over the held timers is needed only when one has that time;
  // a posting appended to a live chat finds none.
  const std::int64_t ms = posting->time.totalMs();
  if (mTimerTimes.count(ms) != 0)
    for (ChatTimer* held : mTimers)
      if (held->posting() && *held->posting() == *posting) {
        if (widget != nullptr) QObject::connect(held, &ChatTimer::isDone, widget, &ChatRecordWidget::newExpired);
        return;
      }
  auto* timer = new ChatTimer(posting);
  if (widget != nullptr) QObject::connect(timer, &ChatTimer::isDone, widget, &ChatRecordWidget::newExpired);
  QObject::connect(timer, &ChatTimer::fired, this, &SingleChatView::removeFromCounter);
  mTimers.append(timer);
  mTimerTimes.insert(ms);
  QCoreApplication::processEvents();
  if (timersMayRun()) timer->start();
}

void SingleChatView::removeFromCounter(ChatTransporter* trans)
{
  if (mTimers.removeAll(trans->timer) != 0 && trans->timer->posting()) {
    const auto held = mTimerTimes.find(trans->timer->posting()->time.totalMs());
    if (held != mTimerTimes.end()) mTimerTimes.erase(held);
  }
  trans->timer->deleteLater();
  if (mCounter) mCounter->removeFromList(*trans->posting);
  delete trans;
}

void SingleChatView::onChangedAmountOfMessages(int anz)
{
  if (mChatInput != nullptr && mChatInput->hasFocus() && anz != 0) return;
  Q_EMIT amountChanged(anz);
}

// Each done() takes its timer out of the list; the walk goes over a copy.
void SingleChatView::finishTimers()
{
  const QList<ChatTimer*> timers = mTimers;
  for (ChatTimer* timer : timers) {
    timer->stop();
    timer->done();
  }
}

void SingleChatView::removeAllFromCounter() { finishTimers(); }

void SingleChatView::enterEvent(QEnterEvent* event)
{
  event->ignore();
  mPointerInside = true;
  if (mChatInput != nullptr && mChatInput->hasFocus()) {
    finishTimers();
    return;
  }
  for (ChatTimer* timer : mTimers) timer->start(ChatTimer::readTimeMs());
}

void SingleChatView::leaveEvent(QEvent* event)
{
  event->ignore();
  mPointerInside = false;
}

void SingleChatView::overtakeChatInput()
{
  if (mChatInput == nullptr) return;
  const QString plain = mChatInput->toPlainText();
  if (plain.isEmpty() || mChatInput->isPlaceHolderTextCurrentlyShown()) return;
  std::string text;
  std::makeStringXMLConform(text, plain.toStdString());
  if (mInquiry) {
    if (const SmartPtr<application::dm::Chat> chat = mInquiry->assignedChat())
      chat->postChat(displayName(), userIdentity(), text);
    if (const SmartPtr<application::dm::Chat> chat = mInquiry->assignedSessionChat())
      chat->postChat(displayName(), userIdentity(), text);
  }
  mChatInput->clear();
  mChatInput->resetSize();
}

// Unbound (neither live nor fixed) there is no chat to copy: the clipboard
// stays as it is.
void SingleChatView::copyContentToClipboard()
{
  if (mInquiry)
    copyRecordToClipboard(mInquiry->assignedChatRecords());
  else if (mSummary)
    copyRecordToClipboard(mSummary->chatRecord);
}

void SingleChatView::setupForShowingFixedContent(application::service::DO_Repository& repository,
                                                 const SmartPtr<application::dm::InquiryAbstractValue>& summary)
{
  disconnect_all();
  finishTimers();
  unbindData();
  mCounter.reset();
  takeSummary(repository, summary);
  deleteInputParts();
  delete mLowerLine;
  mLowerLine = nullptr;
  if (mSummary) appendToChat(repository, mSummary->chatRecord);
}
