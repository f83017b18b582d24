#include "network/KeyValueService.h"

#include "rpc/ResultDecoding.h"
#include "rpc/RpcService.h"

namespace service {

KeyValueService::KeyValueService() = default;

KeyValueService::~KeyValueService()
{
  disconnect_all();
}

void KeyValueService::onCreationDone()
{
  Service::onCreationDone();
  mRpcService = instance<RpcService>();
  if (mRpcService) mRpcService->changeSignal().connect(this, &KeyValueService::notifyChange, getThreadInfo());
}

void KeyValueService::onShutdownBegin()
{
  disconnect_all();
  Service::onShutdownBegin();
}

void KeyValueService::rpc(std::string method, const std::string& params, const OnResult& onResult,
                          const ErrorCallback& onError)
{
  if (!mRpcService) return results::postError(onError, hx::sl_NotConnectedToServer);
  mRpcService->rpc2server(method, params, onResult, onError);
}

void KeyValueService::res(std::string method, const std::string& params, const OnResult& onResult,
                          const ErrorCallback& onError)
{
  if (!mRpcService) return results::postError(onError, hx::sl_NotConnectedToServer);
  mRpcService->res2server(method, params, onResult, onError);
}

void KeyValueService::done(const std::string& method, const std::string& params, const Done& onDone,
                           const ErrorCallback& onError)
{
  rpc(method, params, [onDone](const std::string&) { forewardSuccess(onDone); }, onError);
}

void KeyValueService::combine(const std::string& key, const Fields& values, const Done& onDone,
                              const ErrorCallback& onError)
{
  done("kvs::combine", sl::Args(key, values), onDone, onError);
}

void KeyValueService::combine_and_expire(const std::string& key, const Fields& values, unsigned int expireSeconds,
                                         const Done& onDone, const ErrorCallback& onError)
{
  done("kvs::combine_and_expire", sl::Args(key, values, expireSeconds), onDone, onError);
}

void KeyValueService::combine_w_lockCode(const std::string& key, const std::string& lockCode, const Fields& values,
                                         const Done& onDone, const ErrorCallback& onError)
{
  combine_and_rm_w_lockCode(key, lockCode, values, Names(), onDone, onError);
}

void KeyValueService::combine_and_rm_w_lockCode(const std::string& key, const std::string& lockCode,
                                                const Fields& values, const Names& removeFields, const Done& onDone,
                                                const ErrorCallback& onError)
{
  done("kvs::combine_and_rm_w_lockCode", sl::Args(key, lockCode, values, removeFields), onDone, onError);
}

void KeyValueService::combine_and_rm_after_logoff(const std::string& key, const std::string& lockCode,
                                                  const Fields& values, const Names& removeFields,
                                                  const Done& onDone, const ErrorCallback& onError)
{
  done("kvs::combine_and_rm_after_logoff", sl::Args(key, lockCode, values, removeFields), onDone, onError);
}

void KeyValueService::get(const std::string& key, const OnValue& onValue, const ErrorCallback& onError)
{
  rpc("kvs::get", sl::Args(key),
      results::oneShot<Fields>([onValue](const Fields& values) { forewardValue(values, onValue); }, onError), onError);
}

void KeyValueService::remove(const Names& keys, const Done& onDone, const ErrorCallback& onError)
{
  done("kvs::remove", sl::Args(keys), onDone, onError);
}

void KeyValueService::subscribe(const std::string& key, const OnValue& onValue, const ErrorCallback& onError)
{
  res("kvs::subscribe", sl::Args(key),
      results::everyResult<Fields>([onValue](const Fields& values) { forewardValue(values, onValue); }), onError);
}

void KeyValueService::subscribe_w_lockCode(const std::string& key, const std::string& lockCode,
                                           const OnValue& onValue, const ErrorCallback& onError)
{
  res("kvs::subscribe_w_lockCode", sl::Args(key, lockCode),
      results::everyResult<Fields>([onValue](const Fields& values) { forewardValue(values, onValue); }), onError);
}

void KeyValueService::unsubscribe(const std::string& key, const Done& onDone, const ErrorCallback& onError)
{
  done("kvs::unsubscribe", sl::Args(key), onDone, onError);
}

void KeyValueService::expire(const Names& keys, unsigned int expireSeconds, const Done& onDone,
                             const ErrorCallback& onError)
{
  done("kvs::expire", sl::Args(keys, expireSeconds), onDone, onError);
}

bool KeyValueService::isWorking() const
{
  return mRpcService && mRpcService->isConnected();
}

const std::string& KeyValueService::home() const
{
  static const std::string none;
  return mRpcService ? mRpcService->home() : none;
}

void KeyValueService::forewardSuccess(const Done& onDone)
{
  if (onDone) onDone();
}

void KeyValueService::forewardValue(const Fields& values, const OnValue& onValue)
{
  if (onValue) onValue(values);
}

}  // namespace service
