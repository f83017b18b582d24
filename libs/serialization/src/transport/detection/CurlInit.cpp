#include "transport/detection/CurlInit.h"

#include "transport/CurlInterface.h"
#include "transport/CurlWrapper.h"
#include "transport/SocketInterface.h"
#include "transport/SocketWrapper.h"
#include "transport/detection/DetectInternetSettings.h"
#include "transport/detection/OsSpecificDetectInternetSettingsInterface.h"
#include "transport/detection/unix/OsSpecificDetectInternetSettings.h"

#include <curl/curl.h>

namespace sl {

int curlInit()
{
  CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::ALL_CURL_TYPES, &createCurlWrapper);
  // Stack 1 holds it twice, so that a test popping its own general creator
  // once too often still leaves the production one.
  CurlInterface::pushCreateCurlWrapperMethod(CurlInterface::CURL_GENERAL, &createCurlWrapper);
  SocketInterface::pushCreateSocketWrapperMethod(&createSocketWrapper);
  OsSpecificDetectInternetSettingsInterface::pushCreateOsSpecificWrapperMethod(&createOsSpecificDetectionWrapper);
  DetectionInterface::pushCreateDetectionMethod(&DetectInternetSettings::create);
  // What the first easy handle would do, done here on one thread: libcurl's
  // global start is not safe against other threads.
  curl_global_init(CURL_GLOBAL_ALL);
  return 0;
}

}  // namespace sl
