#pragma once
// The answers of the tunnel gateway as the POST tunnel reads them: the
// status codes and the body of a connect answer ("OK <handle>",
// "FAILED [reason]"). Pure functions on untrusted bytes; they never throw and
// never read outside their argument.
#include "ByteArray.h"
#include "ErrorMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tx {

// Longest connect or close answer taken; "OK 4294967295\r\n" is 15 bytes.
constexpr std::size_t cMaxShortAnswerBytes = 1024;

// 407 gives ProxyAuthRequired, 200 NoError, any other status `fallback`.
error::Error toErrorCode(long httpStatus, error::Error fallback);

// An unsigned 32-bit decimal number: one or more plain digits and nothing
// else (no sign, no blank), at most 4294967295. False (and `handle`
// unchanged) otherwise: a handle the gateway did not plainly send must not
// be turned into another tunnel's handle.
bool parseTunnelHandle(const std::string& word, std::uint32_t& handle);

struct ConnectAnswer {
  // NoError with the handle; else DestinationRefused (the gateway's reason
  // word, or empty) or BadTunnelResponse.
  ErrorMessage result;
  std::uint32_t handle = 0;
};

// Reads the body of a status-200 connect answer: its text up to the first
// byte outside 0x20..0x7F, split at single spaces. Logs what it rejects. An
// "OK" answer is taken only when nothing but a line end follows that text.
ConnectAnswer parseConnectAnswer(const ByteArray& body);

}  // namespace tx
