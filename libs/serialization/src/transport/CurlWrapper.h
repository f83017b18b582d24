#pragma once
// sl::CurlWrapper: the production sl::CurlInterface, one libcurl easy
// handle: none after construction, set by CURL_EASY_INIT, none again after
// CURL_EASY_CLEANUP, which its user calls at the end of every transfer.
// Returns libcurl's results unchanged; logs nothing. One transfer at a time
// on its owner's thread. A call that needs the handle while there is none
// passes libcurl the null handle, which it refuses.
#include "transport/CurlInterface.h"

namespace sl {

class CurlWrapper : public CurlInterface {
public:
  CurlWrapper() = default;
  // Cleans up a handle its user left behind.
  ~CurlWrapper() override;

  CURL* CURL_EASY_INIT() override;
  using CurlInterface::CURL_EASY_SETOPT;
  CURLcode CURL_EASY_SETOPT(CURLoption option, const void* value) override;
  CURLcode CURL_EASY_SETOPT(CURLoption option, long value) override;
  CURLcode CURL_EASY_SETOPT(CURLoption option, Callback function) override;
  CURLcode CURL_EASY_PERFORM() override;
  CURLcode CURL_EASY_GETINFO(CURLINFO info, void* out) override;
  curl_slist* CURL_SLIST_APPEND(curl_slist* list, const char* text) override;
  void CURL_SLIST_FREE_ALL(curl_slist* list) override;
  void CURL_EASY_CLEANUP() override;
  // True: its transfers run through the SSH network's SOCKS5 port.
  bool needSshNetwork() override { return true; }

private:
  CURL* mHandle = nullptr;
};

// The production creator.
CurlInterface::Pointer createCurlWrapper();

}  // namespace sl
