// Update descriptions come from the service's web server. Any text must
// parse, match, resolve (dependencies and macros included) and give its
// repository paths without fault or endless work. The first byte picks the
// request, the rest is the document.
#include "startup/ProductInfo.h"
#include "update/ParseUpdateInfo.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const service::ParseUpdateInfo info(text);
  const service::ParseUpdateInfo::SearchRange range(tirem::VersionInfo(pick & 1 ? "15.100000.100000.100000" : "*"),
                                                    tirem::VersionInfo(pick & 2 ? "15.0.0.0" : "*"));
  const auto os = static_cast<tirem::_OS>((pick >> 2) % 5);
  const auto flavour = static_cast<tirem::FLAVOUR>((pick >> 4) % 3);
  for (const SmartPtr<tirem::Package>& package : info.findPackages(os, flavour, tirem::roleDontCare, range)) {
    for (const SmartPtr<tirem::Item>& item : package->mItems) {
      service::ParseUpdateInfo::replaceMacros(item->mLocal, item->mProperties);
      service::ParseUpdateInfo::replaceMacros(item->mRemote, item->mProperties);
    }
  }
  hx::ErrorID error = hx::NoError;
  tirem::ProductInfo product;
  product.mApplicationName = "*";
  info.findPackage(&error, product);
  info.getRepositoryPath("main");
  service::ParseUpdateInfo::Macros macros;
  info.embeddedMacros(&macros);
  return 0;
}
