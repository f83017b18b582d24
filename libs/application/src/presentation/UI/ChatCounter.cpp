#include "presentation/UI/ChatCounter.h"

#include "presentation/UI/ChatServerTime.h"

#pragma push_macro("emit")
#undef emit
#include "domainmodel/session/Chat.h"
#include "domainmodel/user/User.h"
#pragma pop_macro("emit")

#include <algorithm>

using application::dm::Posting;

boost::shared_ptr<ChatCounter> ChatCounter::create(application::service::DO_Repository& repository,
                                                   const SmartPtr<application::dm::Chat>& chat,
                                                   const SmartPtr<application::dm::User>& myself)
{
  boost::shared_ptr<ChatCounter> counter(new ChatCounter());
  counter->setup(repository, chat, myself);
  return counter;
}

ChatCounter::ChatCounter() = default;

ChatCounter::~ChatCounter() { disconnect_all(); }

void ChatCounter::setup(application::service::DO_Repository& repository, const SmartPtr<application::dm::Chat>& chat,
                        const SmartPtr<application::dm::User>& myself)
{
  application::DM_AccessTools::setup(&repository);
  mStart = ChatServerTime::now(services());
  mMyself = myself;
  mChat = chat;
  if (mChat) mChat->changeSignal().connect(this, &ChatCounter::onDomainModelChanged, getThreadInfo());
}

void ChatCounter::setMySelf(const SmartPtr<application::dm::User>& myself) { mMyself = myself; }

// The chat by its object: a counter listens to that object's change signal,
// so another copy of the same chat would never reach it.
bool ChatCounter::countsFor(const SmartPtr<application::dm::Chat>& chat,
                            const SmartPtr<application::dm::User>& myself) const
{
  if (mChat.get() != chat.get() || bool(mMyself) != bool(myself)) return false;
  return !myself || mMyself->userIdentity() == myself->userIdentity();
}

ChatCounter::PostingKey ChatCounter::keyOf(const Posting& posting)
{
  return PostingKey(posting.time.totalMs(), posting.postingText(), posting.senderName);
}

void ChatCounter::appendToChat(const SmartPtr<Posting>& posting)
{
  if (!posting || !mMyself) return;
  if (posting->senderIdentity == mMyself->userIdentity()) return;
  if (posting->type == application::dm::LOG) return;
  if (!(mStart < posting->time)) return;
  PostingKey key = keyOf(*posting);
  if (mReadKeys.count(key) != 0 || mUnreadKeys.count(key) != 0) return;
  mUnreadKeys.insert(std::move(key));
  mUnread.push_back(*posting);
  Q_EMIT amountChanged(size());
}

void ChatCounter::removeFromList(const SmartPtr<Posting>& posting)
{
  if (!posting) return;
  const auto found = std::find_if(mUnread.begin(), mUnread.end(), [&](const Posting& held) { return held == *posting; });
  if (found == mUnread.end()) return;
  PostingKey key = keyOf(*found);
  mUnreadKeys.erase(key);
  mReadKeys.insert(std::move(key));
  mRead.push_back(*found);
  mUnread.erase(found);
  Q_EMIT amountChanged(size());
}

void ChatCounter::clear()
{
  if (mUnread.empty()) return;
  mRead.insert(mRead.end(), mUnread.begin(), mUnread.end());
  mReadKeys.insert(mUnreadKeys.begin(), mUnreadKeys.end());
  mUnread.clear();
  mUnreadKeys.clear();
  Q_EMIT amountChanged(0);
}

void ChatCounter::forceUpdate() { Q_EMIT amountChanged(size()); }

bool ChatCounter::nothingAdded(const application::dm::ChatRecord& record) const
{
  return static_cast<int>(record.size()) == mScannedSize;
}

void ChatCounter::updateModel()
{
  if (!mChat) return;
  const application::dm::ChatRecord record = mChat->getChatRecord();
  if (nothingAdded(record)) return;
  for (const auto& entry : record) appendToChat(entry.second);
  mScannedSize = static_cast<int>(record.size());
}

void ChatCounter::onDomainModelChanged() { updateModel(); }
