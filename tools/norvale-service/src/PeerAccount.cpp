#include "PeerAccount.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

namespace {

// What the kernel says of the one socket: its uid, nothing (no such socket),
// or no word at all (no socket diagnosis here: the listing must tell).
enum class Diagnosis { Found, Absent, Unknown };

Diagnosis diagnose(std::uint32_t serverAddress, std::uint16_t serverPort, std::uint32_t clientAddress,
                   std::uint16_t clientPort, std::uint32_t* uid)
{
  const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (fd < 0)
    return Diagnosis::Unknown;
  // The answer to a request for one socket is queued before the send returns;
  // the bound is for a kernel that would not answer at all.
  const timeval wait{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;  // this one socket, not a dump
  message.request.sdiag_family = AF_INET;
  message.request.sdiag_protocol = IPPROTO_TCP;
  message.request.idiag_states = ~0u;
  // The client's socket: its own end is the client's, its far end ours.
  message.request.id.idiag_sport = htons(clientPort);
  message.request.id.idiag_dport = htons(serverPort);
  message.request.id.idiag_src[0] = htonl(clientAddress);
  message.request.id.idiag_dst[0] = htonl(serverAddress);
  message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  Diagnosis result = Diagnosis::Unknown;
  if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof message)) {
    alignas(nlmsghdr) char answer[8192];
    const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
    const auto* reply = reinterpret_cast<const nlmsghdr*>(answer);
    if (got >= static_cast<ssize_t>(sizeof(nlmsghdr)) && NLMSG_OK(reply, static_cast<unsigned>(got))) {
      if (reply->nlmsg_type == SOCK_DIAG_BY_FAMILY && reply->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        inet_diag_msg socket{};
        std::memcpy(&socket, NLMSG_DATA(reply), sizeof socket);
        *uid = socket.idiag_uid;
        result = Diagnosis::Found;
      } else if (reply->nlmsg_type == NLMSG_ERROR && reply->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr))) {
        nlmsgerr error{};
        std::memcpy(&error, NLMSG_DATA(reply), sizeof error);
        if (error.error == -ENOENT)
          result = Diagnosis::Absent;
      }
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

std::optional<std::uint32_t> PeerAccount::of(std::uint32_t serverAddress, std::uint16_t serverPort,
                                             std::uint32_t clientAddress, std::uint16_t clientPort,
                                             const char* listingPath)
{
  std::uint32_t uid = 0;
  switch (diagnose(serverAddress, serverPort, clientAddress, clientPort, &uid)) {
  case Diagnosis::Found:
    return uid;
  case Diagnosis::Absent:
    return std::nullopt;
  case Diagnosis::Unknown:
    break;
  }
  std::ifstream file(listingPath);
  if (!file)
    return std::nullopt;
  const std::string listing{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return inListing(listing, serverAddress, serverPort, clientAddress, clientPort);
}

}  // namespace nsvc
