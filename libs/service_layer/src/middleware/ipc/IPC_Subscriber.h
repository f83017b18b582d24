#pragma once
// service::IPC_Subscriber: one open subscription call on an IPC server: the
// caller's key (unique within one list) and the two answer callbacks of the
// call, which send one more answer (a JSON text) or end it with an error.
// A plain copyable value; neither callback may be empty.
#include "ErrorID.h"

#include <boost/function.hpp>

#include <string>

namespace service {

struct IPC_Subscriber {
  using OnSuccess = boost::function<void(const std::string&)>;
  using OnFailure = boost::function<void(hx::ErrorID)>;

  IPC_Subscriber(const std::string& key, const OnSuccess& onSuccess, const OnFailure& onFailure)
    : mKey(key), mOnSuccess(onSuccess), mOnFailure(onFailure)
  {
  }

  std::string mKey;
  OnSuccess mOnSuccess;
  OnFailure mOnFailure;
};

}  // namespace service
