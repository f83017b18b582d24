#pragma once
// service::KeyValueService, under the name "KeyValueService": the client of
// the server's key/value store ("kvs::"). Each operation is one request
// through the RPC service, its arguments written in order into the params
// array (keys and lock codes as strings, fields as [[name, value], ...]
// ascending by name, lists as arrays of strings, expiry as an integer). It
// keeps no data: no cache, no queue, no retry.
//
// Outcomes come only through the callbacks, later: onDone or onValue (with
// the fields read from the result's first element), or onError with the
// code of the layers below (sl_NotConnectedToServer, posted, while the
// link is down). A one-shot result whose fields cannot be read is logged
// and ends in onError(sl_DataContentError); a subscription skips such a
// result and goes on. Any callback may be empty.
//
// The change notifications of the RPC service are repeated to the
// observers of this service until its shutdown.
//
// The store operations are virtual so that a stand-in store can serve the
// same calls.
//
// Thread rule: used on the thread of its registry; the callbacks run where
// the RPC service reports. No lock.
#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "service/Service.h"

#include <boost/function.hpp>

#include <deque>
#include <map>
#include <string>

namespace service {

class RpcService;

class KeyValueService : public Service {
public:
  static constexpr const char cServiceName[] = "KeyValueService";

  using Fields = std::map<std::string, std::string>;
  using Names = std::deque<std::string>;
  using Done = boost::function<void()>;
  using OnValue = boost::function<void(const Fields&)>;
  using OnResult = boost::function<void(const std::string&)>;
  using ErrorCallback = boost::function<void(hx::ErrorID)>;

  KeyValueService();
  ~KeyValueService() override;

  void onCreationDone() override;
  void onShutdownBegin() override;

  virtual void combine(const std::string& key, const Fields& values, const Done& onDone, const ErrorCallback& onError);
  virtual void combine_and_expire(const std::string& key, const Fields& values, unsigned int expireSeconds,
                          const Done& onDone, const ErrorCallback& onError);
  // combine_and_rm_w_lockCode with no field to remove.
  virtual void combine_w_lockCode(const std::string& key, const std::string& lockCode, const Fields& values,
                          const Done& onDone, const ErrorCallback& onError);
  virtual void combine_and_rm_w_lockCode(const std::string& key, const std::string& lockCode, const Fields& values,
                                 const Names& removeFields, const Done& onDone, const ErrorCallback& onError);
  // Left with the server, applied when this client's session ends.
  virtual void combine_and_rm_after_logoff(const std::string& key, const std::string& lockCode, const Fields& values,
                                   const Names& removeFields, const Done& onDone, const ErrorCallback& onError);
  virtual void get(const std::string& key, const OnValue& onValue, const ErrorCallback& onError);
  virtual void remove(const Names& keys, const Done& onDone, const ErrorCallback& onError);
  // onValue for the entry and every later change until an error ends it.
  virtual void subscribe(const std::string& key, const OnValue& onValue, const ErrorCallback& onError);
  virtual void subscribe_w_lockCode(const std::string& key, const std::string& lockCode, const OnValue& onValue,
                            const ErrorCallback& onError);
  virtual void unsubscribe(const std::string& key, const Done& onDone, const ErrorCallback& onError);
  virtual void expire(const Names& keys, unsigned int expireSeconds, const Done& onDone, const ErrorCallback& onError);

  // Ready params, one-shot or subscription, with the raw result texts.
  void rpc(std::string method, const std::string& params, const OnResult& onResult, const ErrorCallback& onError);
  void res(std::string method, const std::string& params, const OnResult& onResult, const ErrorCallback& onError);

  // The RPC service's connected state.
  virtual bool isWorking() const;
  // The name under which the server knows this program's endpoint.
  virtual const std::string& home() const;

  static void forewardSuccess(const Done& onDone);
  static void forewardValue(const Fields& values, const OnValue& onValue);

private:
  void done(const std::string& method, const std::string& params, const Done& onDone, const ErrorCallback& onError);

  SmartPtr<RpcService> mRpcService;
};

}  // namespace service
