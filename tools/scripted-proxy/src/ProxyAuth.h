#pragma once
// The proxy authentication texts of the scripted proxy: the challenge line
// it sends for each scheme with a 407, and what it reads from a client's
// "Proxy-Authorization" value. Pure functions on untrusted text.
#include <optional>
#include <string>
#include <string_view>

namespace nsvc::proxy {

// A scheme offered with every 407; None offers nothing (a 407 without any
// "Proxy-Authenticate" line).
enum class Challenge { Basic, Ntlm, Negotiate, Digest, None };

// The challenge of its name ("Basic", "NTLM", "Negotiate", "Digest",
// "none"; any case); empty for any other text.
std::optional<Challenge> challengeOf(std::string_view name);

// The value of the "Proxy-Authenticate" line for `challenge`; empty for
// None.
std::string challengeValue(Challenge challenge);

struct Authorization {
  std::string scheme;       // as sent, e.g. "Basic", "NTLM"; empty when no value came
  std::string user;         // Basic only: the user name
  std::string password;     // Basic only; never logged
  bool wellFormed = false;  // Basic: valid base64 of "user:password"; other schemes: a scheme word
};

// Reads a "Proxy-Authorization" value ("" when the header is absent).
Authorization readAuthorization(std::string_view value);

// Standard base64 with padding; empty on any malformed input.
std::optional<std::string> decodeBase64(std::string_view text);

}  // namespace nsvc::proxy
