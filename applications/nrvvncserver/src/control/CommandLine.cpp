#include "control/CommandLine.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

namespace nvnc {

bool parseInteger(const std::string& text, long long min, long long max, long long& out)
{
  if (text.empty() || text.size() > 20) return false;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return false;
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

bool CommandLine::parse(int argc, const char* const* argv, CommandLine& out, std::string& error)
{
  out = CommandLine();
  std::set<std::string> seen;
  bool havePort = false;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (!seen.insert(option).second) {
      error = "option " + option + " given twice";
      return false;
    }
    auto value = [&](int index, std::string& text) {
      if (i + index >= argc) return false;
      text = argv[i + index];
      return true;
    };
    std::string text;
    if (option == "-listen") {
      in_addr parsed{};
      if (!value(1, text) || inet_pton(AF_INET, text.c_str(), &parsed) != 1) {
        error = "-listen needs an IPv4 address";
        return false;
      }
      out.address = text;
      i += 1;
    } else if (option == "-rfbport") {
      long long port = 0;
      if (!value(1, text) || !parseInteger(text, 1, 65535, port)) {
        error = "-rfbport needs a port from 1 to 65535";
        return false;
      }
      out.port = static_cast<std::uint16_t>(port);
      havePort = true;
      i += 1;
    } else if (option == "-clip") {
      long long v[4] = {};
      const long long limits[4][2] = {{0, INT_MAX}, {0, INT_MAX}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MAX}};
      for (int k = 0; k < 4; ++k) {
        if (!value(k + 1, text) || !parseInteger(text, limits[k][0], limits[k][1], v[k])) {
          error = "-clip needs width, height, left and top";
          return false;
        }
      }
      out.clip = {static_cast<int>(v[2]), static_cast<int>(v[3]), static_cast<int>(v[0]), static_cast<int>(v[1])};
      i += 4;
    } else if (option == "-interactive") {
      out.interactive = true;
    } else if (option == "-passwd") {
      error = "-passwd is not taken: the password is the first line of standard input";
      return false;
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  if (!havePort) {
    error = "-rfbport is missing";
    return false;
  }
  return true;
}

}  // namespace nvnc
