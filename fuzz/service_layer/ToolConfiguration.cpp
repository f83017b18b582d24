// Tool configurations come from the service's web server. Any text must
// parse and resolve its tools without fault.
#include "startup/ProductInfo.h"
#include "update/ParseToolConfig.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  const service::ParseToolConfig config(text);
  hx::ErrorID error = hx::NoError;
  tirem::ProductInfo product;
  product.mApplicationName = "*";
  config.findPackage(&error, product);
  config.getRepositoryPath("tools");
  return 0;
}
