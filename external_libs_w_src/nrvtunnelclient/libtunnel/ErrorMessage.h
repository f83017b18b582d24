#pragma once
// tx::ErrorMessage: the result every asynchronous callback of the tunnel
// client receives first, a code of tx::error::Error with its text and the
// text of the errors that led to it.
#include <iosfwd>
#include <string>
#include <utility>

namespace tx {

namespace error {
// Codes travel as numbers; printed forms show the number, never a name.
enum Error : int {
  NoError = 0,
  HttpTransferFailed = 2,
  DnsTimeout = 3,
  DnsFailed = 4,
  Aborted = 5,
  BadConfiguration = 6,
  ListenFailed = 7,
  AcceptFailed = 8,
  ConnectFailed = 9,
  WriteFailed = 10,
  ReadFailed = 11,
  EndOfStream = 12,
  SocketClosed = 13,
  BadTunnelResponse = 14,
  GatewayRequestFailed = 15,
  ProxyAuthRequired = 16,
  DestinationRefused = 17,
};
}  // namespace error

struct ErrorMessage {
  ErrorMessage(tx::error::Error code = tx::error::NoError, std::string text = std::string(),
               std::string earlier = std::string())
      : error(code), message(std::move(text)), history(std::move(earlier))
  {
  }

  // A new error with this one as its history: "Was: Err <code> <message>\n"
  // followed by this one's history. The receiver is unchanged.
  ErrorMessage prepend(tx::error::Error newError, const std::string& newMessage) const;

  tx::error::Error error;
  std::string message;
  std::string history;
};

// "NoError" or "Err <code>"; then " <message>" when there is a message, and
// after a message a newline and the history when there is one.
std::ostream& operator<<(std::ostream& os, const ErrorMessage& e);

}  // namespace tx
