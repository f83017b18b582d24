#include "transport/CurlWrapper.h"

namespace sl {

CurlWrapper::~CurlWrapper()
{
  if (mHandle != nullptr) curl_easy_cleanup(mHandle);
}

CURL* CurlWrapper::CURL_EASY_INIT()
{
  mHandle = curl_easy_init();
  return mHandle;
}

CURLcode CurlWrapper::CURL_EASY_SETOPT(CURLoption option, const void* value)
{
  return curl_easy_setopt(mHandle, option, value);
}

CURLcode CurlWrapper::CURL_EASY_SETOPT(CURLoption option, long value)
{
  return curl_easy_setopt(mHandle, option, value);
}

CURLcode CurlWrapper::CURL_EASY_SETOPT(CURLoption option, Callback function)
{
  return curl_easy_setopt(mHandle, option, function);
}

CURLcode CurlWrapper::CURL_EASY_PERFORM() { return curl_easy_perform(mHandle); }

CURLcode CurlWrapper::CURL_EASY_GETINFO(CURLINFO info, void* out) { return curl_easy_getinfo(mHandle, info, out); }

curl_slist* CurlWrapper::CURL_SLIST_APPEND(curl_slist* list, const char* text) { return curl_slist_append(list, text); }

void CurlWrapper::CURL_SLIST_FREE_ALL(curl_slist* list) { curl_slist_free_all(list); }

void CurlWrapper::CURL_EASY_CLEANUP()
{
  curl_easy_cleanup(mHandle);
  mHandle = nullptr;
}

CurlInterface::Pointer createCurlWrapper() { return CurlInterface::Pointer(new CurlWrapper()); }

}  // namespace sl
