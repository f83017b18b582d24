// One line of options, as the tunnel client reads it from standard input:
// split into words like a shell would, then parsed and checked.
#include "Configuration.h"
#include "ConfigurationParser.h"
#include "Log.h"
#include "Strings.h"

#include <boost/token_functions.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  tx::setMinLogLevel(100);
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  try {
    words = tx::splitUnix(line);
  } catch (const boost::escaped_list_error&) {
    return 0;
  }
  tx::Configuration configuration;
  tx::ConfigurationParser parser(&configuration);
  parser.parse(words);
  std::string host;
  int port = 0;
  tx::parseHostPort(line, &host, &port);
  return 0;
}
