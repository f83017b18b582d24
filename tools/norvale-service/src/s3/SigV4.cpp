#include "s3/SigV4.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
#include <ctime>

namespace nsvc::s3 {

namespace {

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";
constexpr std::string_view kService = "s3";
constexpr std::string_view kTerminal = "aws4_request";
constexpr std::string_view kUnsignedPayload = "UNSIGNED-PAYLOAD";

bool unreserved(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

int hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string hex(std::string_view bytes)
{
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::vector<std::string_view> split(std::string_view text, char at)
{
  std::vector<std::string_view> parts;
  for (;;) {
    const auto end = text.find(at);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos)
      return parts;
    text.remove_prefix(end + 1);
  }
}

// A header value as signed: trimmed, inner runs of blanks made one.
std::string trimmedValue(std::string_view value)
{
  std::string out;
  bool blank = false;
  for (const char c : value) {
    if (c == ' ' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank)
      out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

std::string canonicalRequest(std::string_view method, std::string_view path, std::string_view query,
                             const std::vector<std::pair<std::string, std::string>>& headers)
{
  std::string text;
  text.append(method).append("\n").append(path.empty() ? "/" : path).append("\n").append(query).append("\n");
  std::string names;
  for (const auto& [name, value] : headers) {
    text.append(name).append(":").append(trimmedValue(value)).append("\n");
    names.append(names.empty() ? "" : ";").append(name);
  }
  text.append("\n").append(names).append("\n").append(kUnsignedPayload);
  return text;
}

std::string_view dateOf(std::string_view amzDateText)
{
  return amzDateText.substr(0, 8);
}

std::string scopeOf(const Credentials& credentials, std::string_view amzDateText)
{
  return std::string(dateOf(amzDateText)) + "/" + credentials.region + "/" + std::string(kService) + "/" +
         std::string(kTerminal);
}

}  // namespace

std::string uriEncode(std::string_view text, bool keepSlash)
{
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if (unreserved(c) || (keepSlash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

std::optional<std::string> percentDecode(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size())
      return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0)
      return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<QueryParams> parseQuery(std::string_view query)
{
  QueryParams params;
  if (query.empty())
    return params;
  for (const auto part : split(query, '&')) {
    if (part.empty())
      continue;
    const auto equals = part.find('=');
    auto name = percentDecode(part.substr(0, equals));
    auto value = percentDecode(equals == std::string_view::npos ? std::string_view() : part.substr(equals + 1));
    if (!name || !value)
      return std::nullopt;
    params.emplace_back(std::move(*name), std::move(*value));
  }
  return params;
}

std::string canonicalQuery(const QueryParams& params)
{
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& [name, value] : params)
    if (name != "X-Amz-Signature")
      encoded.emplace_back(uriEncode(name, false), uriEncode(value, false));
  std::sort(encoded.begin(), encoded.end());
  std::string text;
  for (const auto& [name, value] : encoded)
    text.append(text.empty() ? "" : "&").append(name).append("=").append(value);
  return text;
}

std::string amzDate(std::chrono::system_clock::time_point time)
{
  const std::time_t whole = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  gmtime_r(&whole, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

std::optional<std::chrono::system_clock::time_point> readAmzDate(std::string_view text)
{
  if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z')
    return std::nullopt;
  for (std::size_t i = 0; i < 15; ++i)
    if (i != 8 && (text[i] < '0' || text[i] > '9'))
      return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i)
      value = value * 10 + (text[i] - '0');
    return value;
  };
  // A signature of before 1970 or after 2199 is none anyone makes; the
  // clock's nanoseconds end in 2262, past which the conversion overflows.
  const int year = number(0, 4);
  if (year < 1970 || year > 2199)
    return std::nullopt;
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = number(4, 2) - 1;
  parts.tm_mday = number(6, 2);
  parts.tm_hour = number(9, 2);
  parts.tm_min = number(11, 2);
  parts.tm_sec = number(13, 2);
  if (parts.tm_mon > 11 || parts.tm_mday < 1 || parts.tm_mday > 31 || parts.tm_hour > 23 || parts.tm_min > 59 ||
      parts.tm_sec > 60)
    return std::nullopt;
  const std::tm asked = parts;
  const std::time_t seconds = timegm(&parts);
  // timegm moves 31 February on to March: such a date is none.
  if (parts.tm_mday != asked.tm_mday || parts.tm_mon != asked.tm_mon)
    return std::nullopt;
  return std::chrono::system_clock::from_time_t(seconds);
}

std::string sha256Hex(std::string_view data)
{
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  return hex(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string hmacSha256(std::string_view key, std::string_view data)
{
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &length);
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string signature(const Credentials& credentials, std::string_view amzDateText, std::string_view canonicalRequest)
{
  const std::string scope = scopeOf(credentials, amzDateText);
  const std::string toSign = std::string(kAlgorithm) + "\n" + std::string(amzDateText) + "\n" + scope + "\n" +
                             sha256Hex(canonicalRequest);
  std::string key = hmacSha256("AWS4" + credentials.secret, dateOf(amzDateText));
  key = hmacSha256(key, credentials.region);
  key = hmacSha256(key, kService);
  key = hmacSha256(key, kTerminal);
  const std::string result = hex(hmacSha256(key, toSign));
  OPENSSL_cleanse(key.data(), key.size());
  return result;
}

std::string presign(const Credentials& credentials, const PresignRequest& request)
{
  const std::string date = amzDate(request.time);
  QueryParams params = request.extra;
  params.emplace_back("X-Amz-Algorithm", std::string(kAlgorithm));
  params.emplace_back("X-Amz-Credential", credentials.accessKey + "/" + scopeOf(credentials, date));
  params.emplace_back("X-Amz-Date", date);
  params.emplace_back("X-Amz-Expires", std::to_string(request.expires.count()));
  params.emplace_back("X-Amz-SignedHeaders", "host");
  const std::string query = canonicalQuery(params);
  const std::string canonical = canonicalRequest(request.method, request.path, query, {{"host", request.host}});
  return request.scheme + "://" + request.host + request.path + "?" + query +
         "&X-Amz-Signature=" + signature(credentials, date, canonical);
}

Check checkPresigned(const Credentials& credentials, const IncomingRequest& request,
                     std::chrono::system_clock::time_point now)
{
  Check check;
  const auto params = parseQuery(request.rawQuery);
  if (!params) {
    check.why = "the query is not percent-encoded correctly";
    return check;
  }
  const auto find = [&](std::string_view name) -> const std::string* {
    const std::string* found = nullptr;
    for (const auto& [key, value] : *params) {
      if (key != name)
        continue;
      if (found)
        return nullptr;  // given twice: none of them counts
      found = &value;
    }
    return found;
  };
  const std::string* algorithm = find("X-Amz-Algorithm");
  const std::string* credential = find("X-Amz-Credential");
  const std::string* date = find("X-Amz-Date");
  const std::string* expires = find("X-Amz-Expires");
  const std::string* signedHeaders = find("X-Amz-SignedHeaders");
  const std::string* given = find("X-Amz-Signature");
  const bool any = std::any_of(params->begin(), params->end(),
                               [](const auto& param) { return param.first.rfind("X-Amz-", 0) == 0; });
  if (!any && !request.header("authorization")) {
    check.verdict = Verdict::Anonymous;
    return check;
  }
  if (!algorithm || !credential || !date || !expires || !signedHeaders || !given) {
    check.why = "a presigned request carries X-Amz-Algorithm, -Credential, -Date, -Expires, -SignedHeaders and "
                "-Signature, each once";
    return check;
  }
  if (*algorithm != kAlgorithm) {
    check.why = "only AWS4-HMAC-SHA256 is supported";
    return check;
  }
  const auto issued = readAmzDate(*date);
  if (!issued) {
    check.why = "X-Amz-Date is not of the form YYYYMMDDTHHMMSSZ";
    return check;
  }
  if (expires->empty() || expires->size() > 7 ||
      !std::all_of(expires->begin(), expires->end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stol(*expires) < 1 || std::chrono::seconds(std::stol(*expires)) > kMaxExpires) {
    check.why = "X-Amz-Expires is a number of seconds from 1 to 604800";
    return check;
  }
  const auto parts = split(*credential, '/');
  if (parts.size() != 5) {
    check.why = "X-Amz-Credential is key/date/region/service/aws4_request";
    return check;
  }
  if (parts[1] != dateOf(*date) || parts[2] != credentials.region || parts[3] != kService || parts[4] != kTerminal) {
    check.why = "the credential scope " + std::string(*credential).substr(parts[0].size() + 1) + " is not " +
                scopeOf(credentials, *date);
    return check;
  }
  if (credentials.accessKey.empty() || parts[0] != credentials.accessKey) {
    check.verdict = Verdict::UnknownAccessKey;
    check.why = "the access key is not known";
    return check;
  }
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto name : split(*signedHeaders, ';')) {
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return !(c >= 'A' && c <= 'Z'); }) ||
        (!headers.empty() && std::string_view(headers.back().first) >= name)) {
      check.why = "X-Amz-SignedHeaders are lower-case names in ascending order";
      return check;
    }
    headers.emplace_back(std::string(name), request.header(name).value_or(""));
    check.signedHeaders.emplace_back(name);
  }
  if (std::find(check.signedHeaders.begin(), check.signedHeaders.end(), "host") == check.signedHeaders.end()) {
    check.why = "the host header must be signed";
    check.signedHeaders.clear();
    return check;
  }
  check.canonicalRequest = canonicalRequest(request.method, request.rawPath, canonicalQuery(*params), headers);
  const std::string expected = credentials.secret.empty() ? std::string() : signature(credentials, *date, check.canonicalRequest);
  if (expected.empty() || given->size() != expected.size() ||
      CRYPTO_memcmp(given->data(), expected.data(), expected.size()) != 0) {
    check.verdict = Verdict::SignatureMismatch;
    check.why = "the request signature we calculated does not match the signature you provided";
    check.signedHeaders.clear();
    return check;
  }
  if (*issued > now + kClockSkew) {
    check.verdict = Verdict::NotYetValid;
    check.why = "Request is not valid yet";
    check.signedHeaders.clear();
    return check;
  }
  if (now > *issued + std::chrono::seconds(std::stol(*expires))) {
    check.verdict = Verdict::Expired;
    check.why = "Request has expired";
    check.signedHeaders.clear();
    return check;
  }
  check.verdict = Verdict::Valid;
  return check;
}

}  // namespace nsvc::s3
