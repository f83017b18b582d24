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
  if (word.empty() || word[0] < '0' || word[0] > '9' || !parseSignedDecimal(word, UINT32_MAX, negative, magnitude))
    return false;
  handle = static_cast<std::uint32_t>(magnitude);
  return true;
}

namespace {

// The answer's bytes after its text are at most a line end.
bool endsAfterText(const ByteArray& body, std::size_t textSize)
{
  for (std::size_t i = textSize; i < body.size(); ++i) {
    if (body[i] != '\r' && body[i] != '\n')
      return false;
  }
  return true;
}

}  // namespace

ConnectAnswer parseConnectAnswer(const ByteArray& body)
{
  ConnectAnswer answer;
  const std::string text = toString(body);
  const std::vector<std::string> words = split(text, ' ');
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
  if (!parseTunnelHandle(words[1], answer.handle) || !endsAfterText(body, text.size())) {
    TX_LOG(Warn, "Tunnel sent bad handle");
    answer.handle = 0;
    answer.result = ErrorMessage(error::BadTunnelResponse, "Bad tunnel handle");
    return answer;
  }
  TX_LOG(Info, "Connected to tunnel, tunnel connected to destination");
  return answer;
}

}  // namespace tx
