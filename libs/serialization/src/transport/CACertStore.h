#pragma once
// sl::CACertStore: the bundle of CA certificates against which the
// detection's HTTPS probes verify the server, written to a temporary file
// on first use (libcurl takes a file name) and deleted when the library is
// released. The bundle is the GlobalSign Root CA, followed by the service's
// own root CA, which the deployment supplies as a PEM file; its path is a
// setting (setServiceRootCAFile at start-up, else cDefaultServiceRootCAFile
// under the program's root).
//
// Any thread: getCAFileName and onShutdown take one lock (the detection's
// jobs and the HTTP tunnel ask from threads of their own).
#include "manager/Manager.h"

#include <string>

namespace sl {

class CACertStore {
public:
  // The path of the bundle file in `fileName`, writing it first when there
  // is none yet: a fresh temporary name, the whole bundle. False when the
  // file cannot be created: nothing is stored, so the next call tries again
  // under a new name. A service root CA file that cannot be read or holds
  // no certificate is logged at LogError and left out.
  static bool getCAFileName(std::string& fileName);
  // Connected to the library's lifetime signal: with LAYER_RELEASE_BEGINS,
  // and only while a file is written, forgets the file and deletes it.
  static void onShutdown(LAYER_LIFETIME lifetime);

  // Where the service's root CA is read from at the next writing of the
  // bundle; empty for the default.
  static void setServiceRootCAFile(const std::string& path);
  static std::string serviceRootCAFile();

  static const char* const cDefaultServiceRootCAFile;
  // The public part of the bundle: GlobalSign Root CA (valid to 2028).
  static const char* const cGlobalSignRootCA;

  static bool mCertificatesInitialized;
  static std::string mCertificatesFileName;

private:
  static std::string mServiceRootCAFile;
};

}  // namespace sl
