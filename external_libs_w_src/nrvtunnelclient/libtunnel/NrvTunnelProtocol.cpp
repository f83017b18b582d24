#include "NrvTunnelProtocol.h"

#include "Log.h"
#include "Strings.h"

#include <vector>

namespace tx {

error::Error toErrorCode(long httpStatus, error::Error fallback)
{
  if (httpStatus == 407)
    return error::ProxyAuthRequired;
  if (httpStatus == 200)
    return error::NoError;
  return fallback;
}

bool parseTunnelHandle(const std::string& word, std::uint32_t& handle)
{
  bool negative = false;
  unsigned long long magnitude = 0;
  if (!parseSignedDecimal(word, UINT32_MAX, negative, magnitude))
    return false;
  const auto value = static_cast<std::uint32_t>(magnitude);
  handle = negative ? static_cast<std::uint32_t>(0u - value) : value;
  return true;
}

ConnectAnswer parseConnectAnswer(const ByteArray& body)
{
  ConnectAnswer answer;
  const std::vector<std::string> words = split(toString(body), ' ');
  if (words.size() == 1 && words[0] == "FAILED") {
    TX_LOG(Notice, "Tunnel could not connect destination");
    answer.result = ErrorMessage(error::DestinationRefused);
    return answer;
  }
  if (words.size() < 2 || (words[0] != "OK" && words[0] != "FAILED")) {
    TX_LOG(Warn, "Tunnel send bad protocol");
    TX_LOG(Warn, "Got: ", words.size());
    for (const std::string& word : words)
      TX_LOG(Warn, word);
    answer.result = ErrorMessage(error::BadTunnelResponse);
    return answer;
  }
  if (words[0] == "FAILED") {
    TX_LOG(Notice, "Tunnel could not connect destination");
    answer.result = ErrorMessage(error::DestinationRefused, words[1]);
    return answer;
  }
  if (!parseTunnelHandle(words[1], answer.handle)) {
    TX_LOG(Warn, "Tunnel sent bad handle");
    answer.result = ErrorMessage(error::BadTunnelResponse, "Bad tunnel handle");
    return answer;
  }
  TX_LOG(Info, "Connected to tunnel, tunnel connected to destination");
  return answer;
}

}  // namespace tx
