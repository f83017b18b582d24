#include "middleware/ipc/IPC_Subscribers.h"

#include "middleware/common/RpcEndpoint.h"
#include "middleware/ipc/IPC_ServerService.h"
#include "presentation/ArgCoder.h"

#include <vector>

namespace service {

IPC_Subscribers::IPC_Subscribers(const SmartPtr<IPC_ServerService>& server) : mServer(server) {}

IPC_Subscribers::~IPC_Subscribers() = default;

void IPC_Subscribers::subscribe(const IPC_Subscriber& subscriber, const sl::Args& current)
{
  const auto stored = insert_or_assign(subscriber.mKey, subscriber).first;
  const IPC_Subscriber::OnSuccess answer = stored->second.mOnSuccess;
  answer(current.asCompactString());
}

void IPC_Subscribers::unsubscribe(const std::string& key, const IPC_Subscriber::OnSuccess& onSuccess,
                                  const IPC_Subscriber::OnFailure& onFailure)
{
  const auto found = find(key);
  if (found == end()) {
    onFailure(hx::hx_DoesNotExists);
    return;
  }
  const IPC_Subscriber::OnFailure ended = found->second.mOnFailure;
  erase(found);
  ended(hx::hx_CanceldSubscription);
  onSuccess(sl::Args().asCompactString());
}

void IPC_Subscribers::broadcastSuccess(const sl::Args& values) { broadcastSuccess(values.asCompactString()); }

void IPC_Subscribers::broadcastSuccess(const std::string& text)
{
  // The keys first: a callback may change the list.
  std::vector<std::string> keys;
  for (const auto& entry : *this) keys.push_back(entry.first);
  for (const std::string& key : keys) {
    const auto found = find(key);
    if (found == end()) continue;
    const IPC_Subscriber::OnSuccess answer = found->second.mOnSuccess;
    answer(text);
    if (lastAnswerFailed()) erase(key);
  }
}

void IPC_Subscribers::broadcastFailure(hx::ErrorID error)
{
  std::map<std::string, IPC_Subscriber> ending;
  ending.swap(*this);
  for (const auto& entry : ending) entry.second.mOnFailure(error);
}

bool IPC_Subscribers::lastAnswerFailed() const
{
  return mServer && mServer->endpoint() && mServer->endpoint()->lastError() != hx::NoError;
}

}  // namespace service
