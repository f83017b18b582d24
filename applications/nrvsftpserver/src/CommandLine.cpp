#include "CommandLine.h"

#include <arpa/inet.h>
#include <cstring>

namespace nsftp {
namespace {

bool parseListen(const std::string& text, CommandLine& out)
{
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string host = text.substr(0, colon);
  const std::string portText = text.substr(colon + 1);
  in_addr ignored{};
  if (inet_pton(AF_INET, host.c_str(), &ignored) != 1) return false;
  if (portText.empty() || portText.size() > 5) return false;
  unsigned long port = 0;
  for (char c : portText) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + static_cast<unsigned long>(c - '0');
  }
  if (port == 0 || port > 65535) return false;
  out.address = host;
  out.port = static_cast<std::uint16_t>(port);
  return true;
}

}  // namespace

bool CommandLine::parse(int argc, const char* const* argv, CommandLine& out, std::string& error)
{
  out = CommandLine{};
  bool haveKey = false, haveListen = false, haveForeground = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    const bool takesValue = option == "-r" || option == "-p";
    if (takesValue && i + 1 >= argc) {
      error = "option " + option + " needs an argument";
      return false;
    }
    if (option == "-r") {
      if (haveKey) {
        error = "option -r given twice";
        return false;
      }
      haveKey = true;
      out.keyFile = argv[++i];
    } else if (option == "-p") {
      if (haveListen) {
        error = "option -p given twice";
        return false;
      }
      haveListen = true;
      const std::string value = argv[++i];
      if (!parseListen(value, out)) {
        error = "option -p needs an IPv4 address and a port (such as 127.0.0.1:10002), not \"" + value + "\"";
        return false;
      }
    } else if (option == "-F") {
      if (haveForeground) {
        error = "option -F given twice";
        return false;
      }
      haveForeground = true;
    } else if (option == "-E") {
      out.logToStandardError = true;
    } else if (option == "-P") {
      error = "option -P is not supported: the helper runs in the foreground only";
      return false;
    } else {
      error = "unknown option \"" + option + "\"";
      return false;
    }
  }
  if (!haveKey) {
    error = "no host key file given (-r)";
    return false;
  }
  if (!haveListen) {
    error = "no listening address given (-p)";
    return false;
  }
  return true;
}

}  // namespace nsftp
