#include "PeerAccount.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace nsvc {

namespace {

// One end as the listing prints it: the address as the kernel holds it
// (network order, printed as a number of this machine) and the port, in hex.
std::string endText(std::uint32_t address, std::uint16_t port)
{
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(htonl(address)), static_cast<unsigned>(port));
  return text;
}

// The fields of one line, split at blanks.
template <std::size_t N>
std::size_t splitFields(std::string_view line, std::string_view (&fields)[N])
{
  std::size_t count = 0;
  std::size_t at = 0;
  while (count < N) {
    at = line.find_first_not_of(' ', at);
    if (at == std::string_view::npos)
      break;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    fields[count++] = line.substr(at, end - at);
    at = end;
  }
  return count;
}

}  // namespace

std::optional<std::uint32_t> PeerAccount::inListing(std::string_view listing, std::uint32_t serverAddress,
                                                    std::uint16_t serverPort, std::uint32_t clientAddress,
                                                    std::uint16_t clientPort)
{
  // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid ..."
  const std::string client = endText(clientAddress, clientPort);
  const std::string server = endText(serverAddress, serverPort);
  for (std::size_t at = 0; at < listing.size();) {
    const std::size_t end = std::min(listing.find('\n', at), listing.size());
    std::string_view fields[8];
    if (splitFields(listing.substr(at, end - at), fields) == 8 && fields[1] == client && fields[2] == server) {
      std::uint32_t uid = 0;
      const auto [last, error] = std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid);
      if (error == std::errc() && last == fields[7].data() + fields[7].size())
        return uid;
      return std::nullopt;
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> PeerAccount::of(std::uint32_t serverAddress, std::uint16_t serverPort,
                                             std::uint32_t clientAddress, std::uint16_t clientPort)
{
  std::ifstream file("/proc/net/tcp");
  if (!file)
    return std::nullopt;
  const std::string listing{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return inListing(listing, serverAddress, serverPort, clientAddress, clientPort);
}

}  // namespace nsvc
