// Stored proxy settings read back from the configuration's files: the same
// text as an XML message text and as a JSON message text. Nothing may crash
// or overrun; a refused text leaves the target as it was, and a text that
// is read writes back into a form that reads back as the same settings.
#include "log/FullLog.h"
#include "network/ProxySettings.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

service::ProxySettings marker()
{
  service::ProxySettings s;
  s.mAddr.mHost = "untouched";
  s.mLogin.mPassword = "untouched";
  s.mAutodetect = false;
  return s;
}

// Texts the XML form carries unchanged (a control character or a zero
// byte read from JSON need not survive an XML attribute).
bool plain(const std::string& text)
{
  for (unsigned char c : text)
    if (c < 0x20 || c >= 0x7f) return false;
  return true;
}

bool plain(const service::ProxySettings& s)
{
  return plain(s.mAddr.mHost) && plain(s.mLogin.mLogin) && plain(s.mLogin.mDomain) && plain(s.mLogin.mPassword) &&
         plain(s.mBehaviour.mAgent);
}

void check(const std::string& text, bool json)
{
  service::ProxySettings target = marker();
  const hx::ErrorID result = json ? target.readJsonText(text) : target.readXmlText(text);
  if (result != hx::NoError) {
    if (!(target == marker())) std::abort();
    return;
  }
  if (!plain(target)) return;
  service::ProxySettings again = marker();
  if (again.readXmlText(target.asXmlText()) != hx::NoError || !(again == target)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 16) return 0;
  static const bool quiet = [] {
    hx::log_detail::setLevel(-1);  // refused texts are logged
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  check(text, false);
  check(text, true);
  return 0;
}
