#pragma once
// sl::CurlInterface: the connection strategy's only way to libcurl's easy
// interface, so that tests can put a fake in its place. Instances come from
// createCurlWrapper(type): every type has a creator stack of its own (see
// CreatorStack.h), and push and pop with ALL_CURL_TYPES act on the stacks
// 1 to 4 in that order. A create for a type without a creator gives an
// empty pointer and one LogError line.
//
// One instance carries one transfer at a time on its owner's thread; the
// registry is safe from any thread.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <curl/curl.h>

namespace sl {

class CurlInterface : public hx::smart_ptr::Obj {
public:
  enum CurlInterfaceType : int {
    ALL_CURL_TYPES = 0,  // push and pop only
    CURL_GENERAL = 1,
    CURL_HTTP_REQUEST = 2,
    CURL_FILE_REQUEST = 3,  // the HTTP request's file URLs
    CURL_DETECTION = 4,
  };
  using Pointer = hx::smart_ptr::SmartPtr<CurlInterface>;
  using Creator = Pointer (*)();
  // Any callback passes as this type; see the template CURL_EASY_SETOPT.
  using Callback = void (*)();

  ~CurlInterface() override;

  // libcurl's easy calls on the instance's handle; results unchanged.
  virtual CURL* CURL_EASY_INIT() = 0;
  virtual CURLcode CURL_EASY_SETOPT(CURLoption option, const void* value) = 0;
  virtual CURLcode CURL_EASY_SETOPT(CURLoption option, long value) = 0;
  // A callback option (CURLOPT_WRITEFUNCTION and the like): a function
  // pointer does not travel through void*.
  virtual CURLcode CURL_EASY_SETOPT(CURLoption option, Callback function) = 0;
  virtual CURLcode CURL_EASY_PERFORM() = 0;
  virtual CURLcode CURL_EASY_GETINFO(CURLINFO info, void* out) = 0;
  virtual curl_slist* CURL_SLIST_APPEND(curl_slist* list, const char* text) = 0;
  virtual void CURL_SLIST_FREE_ALL(curl_slist* list) = 0;
  virtual void CURL_EASY_CLEANUP() = 0;
  // Whether transfers through this instance need the SSH network's SOCKS5
  // port.
  virtual bool needSshNetwork() = 0;

  // The callback overload for a callback of any signature.
  template <class R, class... A>
  CURLcode CURL_EASY_SETOPT(CURLoption option, R (*function)(A...))
  {
    return CURL_EASY_SETOPT(option, reinterpret_cast<Callback>(function));
  }

  static Pointer createCurlWrapper(CurlInterfaceType type);
  static void pushCreateCurlWrapperMethod(CurlInterfaceType type, Creator creator);
  static void popCreateCurlWrapperMethod(CurlInterfaceType type);
};

}  // namespace sl
