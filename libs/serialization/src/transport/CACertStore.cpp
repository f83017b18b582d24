#include "transport/CACertStore.h"

#include "io/File.h"
#include "io/Path.h"
#include "io/unix/Folders.h"
#include "lifetime/SerializationLifetime.h"
#include "log/FullLog.h"

#include <fstream>
#include <mutex>
#include <sstream>

namespace sl {

bool CACertStore::mCertificatesInitialized = false;
std::string CACertStore::mCertificatesFileName;
std::string CACertStore::mServiceRootCAFile;

const char* const CACertStore::cDefaultServiceRootCAFile =
    "/Users/Shared/norvale Software AG/tirem/Certificates/ServiceRootCA.pem";

// As Debian's ca-certificates ships it (mozilla/GlobalSign_Root_CA.crt).
const char* const CACertStore::cGlobalSignRootCA =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDdTCCAl2gAwIBAgILBAAAAAABFUtaw5QwDQYJKoZIhvcNAQEFBQAwVzELMAkG\n"
    "A1UEBhMCQkUxGTAXBgNVBAoTEEdsb2JhbFNpZ24gbnYtc2ExEDAOBgNVBAsTB1Jv\n"
    "b3QgQ0ExGzAZBgNVBAMTEkdsb2JhbFNpZ24gUm9vdCBDQTAeFw05ODA5MDExMjAw\n"
    "MDBaFw0yODAxMjgxMjAwMDBaMFcxCzAJBgNVBAYTAkJFMRkwFwYDVQQKExBHbG9i\n"
    "YWxTaWduIG52LXNhMRAwDgYDVQQLEwdSb290IENBMRswGQYDVQQDExJHbG9iYWxT\n"
    "aWduIFJvb3QgQ0EwggEiMA0GCSqGSIb3DQEBAQUAA4IBDwAwggEKAoIBAQDaDuaZ\n"
    "jc6j40+Kfvvxi4Mla+pIH/EqsLmVEQS98GPR4mdmzxzdzxtIK+6NiY6arymAZavp\n"
    "xy0Sy6scTHAHoT0KMM0VjU/43dSMUBUc71DuxC73/OlS8pF94G3VNTCOXkNz8kHp\n"
    "1Wrjsok6Vjk4bwY8iGlbKk3Fp1S4bInMm/k8yuX9ifUSPJJ4ltbcdG6TRGHRjcdG\n"
    "snUOhugZitVtbNV4FpWi6cgKOOvyJBNPc1STE4U6G7weNLWLBYy5d4ux2x8gkasJ\n"
    "U26Qzns3dLlwR5EiUWMWea6xrkEmCMgZK9FGqkjWZCrXgzT/LCrBbBlDSgeF59N8\n"
    "9iFo7+ryUp9/k5DPAgMBAAGjQjBAMA4GA1UdDwEB/wQEAwIBBjAPBgNVHRMBAf8E\n"
    "BTADAQH/MB0GA1UdDgQWBBRge2YaRQ2XyolQL30EzTSo//z9SzANBgkqhkiG9w0B\n"
    "AQUFAAOCAQEA1nPnfE920I2/7LqivjTFKDK1fPxsnCwrvQmeU79rXqoRSLblCKOz\n"
    "yj1hTdNGCbM+w6DjY1Ub8rrvrTnhQ7k4o+YviiY776BQVvnGCv04zcQLcFGUl5gE\n"
    "38NflNUVyRRBnMRddWQVDf9VMOyGj/8N7yy5Y0b2qvzfvGn9LhJIZJrglfCm7ymP\n"
    "AbEVtQwdpf5pLGkkeB6zpxxxYu7KyJesF12KwvhHhm4qxFYxldBniYUr+WymXUad\n"
    "DKqC5JlR3XC321Y9YeRq4VzW9v493kHMB65jUr9TU/Qr6cf9tveCX4XSQRjbgbME\n"
    "HMUfpIBvFSDJ3gyICh3WZlXi/EjJKSZp4A==\n"
    "-----END CERTIFICATE-----\n";

namespace {

// The detection's jobs and the HTTP tunnel ask for the bundle on threads of
// their own; the first writing happens once.
std::mutex gBundleLock;

// The service's root CA as PEM text ending in a line end; empty, logged,
// when the file cannot be read or holds no certificate.
std::string serviceRootCA(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  std::string pem = text.str();
  if (!in || pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    HX_LOG(hx::LogError) << "the service's root CA could not be read from " << path;
    return {};
  }
  if (pem.back() != '\n') pem += '\n';
  return pem;
}

}  // namespace

void CACertStore::setServiceRootCAFile(const std::string& path) { mServiceRootCAFile = path; }

std::string CACertStore::serviceRootCAFile()
{
  return mServiceRootCAFile.empty() ? hx::platform::resolveFolder(cDefaultServiceRootCAFile) : mServiceRootCAFile;
}

bool CACertStore::getCAFileName(std::string& fileName)
{
  std::lock_guard<std::mutex> hold(gBundleLock);
  if (mCertificatesInitialized) {
    fileName = mCertificatesFileName;
    return true;
  }
  hx::io::Path::GetTemporaryFileName(fileName);
  const std::string bundle = std::string(cGlobalSignRootCA) + serviceRootCA(serviceRootCAFile());
  hx::io::File file;
  if (!file.Open(fileName, "wb")) return false;
  const bool written = file.Write(bundle.data(), static_cast<unsigned>(bundle.size())) == bundle.size();
  const bool closed = file.Close();
  if (!written || !closed) {
    // A bundle cut short would reject the server as surely as none.
    hx::io::Remove(fileName, true, nullptr);
    return false;
  }
  mCertificatesFileName = fileName;
  mCertificatesInitialized = true;
  getSerializationLifetimeEvent()->connect(&CACertStore::onShutdown);
  return true;
}

void CACertStore::onShutdown(LAYER_LIFETIME lifetime)
{
  std::lock_guard<std::mutex> hold(gBundleLock);
  if (lifetime != LAYER_RELEASE_BEGINS || !mCertificatesInitialized) return;
  const std::string fileName = mCertificatesFileName;
  mCertificatesInitialized = false;
  mCertificatesFileName.clear();
  hx::io::Remove(fileName, true, nullptr);
}

}  // namespace sl
