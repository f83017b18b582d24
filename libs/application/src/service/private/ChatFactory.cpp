#include "service/private/ChatFactory.h"

#include "domainmodel/values/UUID.h"
#include "service/DO_Repository.h"

namespace application::service {

SmartPtr<ChatFactory> ChatFactory::create(DO_Repository* repository)
{
  return SmartPtr<ChatFactory>(new ChatFactory(repository));
}

dm::Identity ChatFactory::rowsIdentity() const
{
  // Built by hand, so that an empty name keeps its type part and the
  // facade refuses it as an identity without a name.
  return dm::Identity(std::string(dm::ChatRecordOnServer::cTypeName) + "~" + dm::Identity(mChatIdentity).name());
}

dm::Identity ChatFactory::currentRowIdentity() const
{
  return dm::Identity(std::string(dm::CurrentPosting::cTypeName) + "~" + dm::Identity(mChatIdentity).name());
}

void ChatFactory::create(const Success& success, const Failure& failure)
{
  mChatIdentity = dm::Identity::create<dm::Chat>(dm::UUID());
  begin(success, failure);
  lookUp(true);
}

void ChatFactory::find(const dm::Identity& chat, const Success& success, const Failure& failure)
{
  mChatIdentity = chat;
  begin(success, failure);
  lookUp(false);
}

void ChatFactory::lookUp(bool make)
{
  const Success rows = bindStep<void(const SmartPtr<dm::DomainObject>&)>(&ChatFactory::setChatRows);
  const Success current = bindStep<void(const SmartPtr<dm::DomainObject>&)>(&ChatFactory::setCurrentRow);
  const Failure failed = bindStep<void(hx::ErrorID)>(&ChatFactory::onFailure);
  if (make) {
    objects()->createOnServer(rowsIdentity(), rows, failed);
    objects()->createOnServer(currentRowIdentity(), current, failed);
  } else {
    objects()->findOnServer(rowsIdentity(), rows, failed);
    objects()->findOnServer(currentRowIdentity(), current, failed);
  }
}

void ChatFactory::destroy(const SmartPtr<dm::ChatImpl>& chat, const Done& success, const Failure& failure)
{
  if (!chat) {
    if (success) success();
    return;
  }
  objects()->removeServerDOs(chat->usedServerObjects(), success, failure);
}

void ChatFactory::setChatRows(const SmartPtr<dm::DomainObject>& object)
{
  mChatRecord = dynamic_cast<dm::ChatRecordOnServer*>(object.get());
  if (!mChatRecord) hx::merge(&mLastError, hx::sl_WrongType);
  onAnotherEvent();
}

void ChatFactory::setCurrentRow(const SmartPtr<dm::DomainObject>& object)
{
  mCurrentPosting = dynamic_cast<dm::CurrentPosting*>(object.get());
  if (!mCurrentPosting) hx::merge(&mLastError, hx::sl_WrongType);
  onAnotherEvent();
}

void ChatFactory::onFailure(hx::ErrorID error)
{
  hx::merge(&mLastError, error);
  onAnotherEvent();
}

void ChatFactory::onAnotherEvent()
{
  if (--mOutstanding != 0) return;
  // Taken out first: the final step may let the factory go.
  const SmartPtr<dm::ChatRecordOnServer> record = mChatRecord;
  const SmartPtr<dm::CurrentPosting> current = mCurrentPosting;
  mChatRecord.reset();
  mCurrentPosting.reset();
  if (mLastError != hx::NoError) return fail(mLastError);
  SmartPtr<dm::DomainObject> chat = objects()->localRepo()->find(mChatIdentity);
  if (!chat) {
    const SmartPtr<dm::ChatImpl> made = objects()->createLocal_w_Name<dm::ChatImpl>(mChatIdentity, current, record);
    chat = SmartPtr<dm::DomainObject>(made.get());
    objects()->localRepo()->add(chat);
  }
  succeed(chat);
}

}  // namespace application::service
