// The S3 storage's readers of outside input: the bucket and key of a
// request (path and query), the canonical query and request of its
// signature check, and the params of "s3::sign_request". The input is
// "method\nhost\ntarget\n" and header lines "name: value", or, from its
// first byte '[', the params of a sign request.
#include "s3/S3Address.h"
#include "s3/SigV4.h"
#include "s3/SignFront.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const nsvc::s3::Credentials kCredentials{"AKIAFUZZ", "fuzz-secret", "eu-central-1"};
const auto kNow = std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));

std::string_view nextLine(std::string_view& input)
{
  const auto end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input.front() == '[') {
    const auto params = nsvc::s3::readSignParams(input);
    if (params && (params->bucket.empty() || params->key.empty() ||
                   (params->operation != "putObject" && params->operation != "putObjectAcl" &&
                    params->operation != "deleteObject")))
      __builtin_trap();
    return 0;
  }
  const std::string method(nextLine(input));
  const std::string host(nextLine(input));
  const std::string target(nextLine(input));
  std::vector<std::pair<std::string, std::string>> headers;
  while (!input.empty()) {
    const std::string_view line = nextLine(input);
    const auto colon = line.find(": ");
    if (colon != std::string_view::npos)
      headers.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 2)));
  }

  const auto address = nsvc::s3::readAddress(host, target, "s3.nsvc.test");
  if (!address)
    return 0;
  if (address->rawPath + (target.find('?') == std::string::npos ? "" : "?" + address->rawQuery) != target)
    __builtin_trap();

  // The canonical query reads back as itself.
  if (const auto params = nsvc::s3::parseQuery(address->rawQuery)) {
    const std::string canonical = nsvc::s3::canonicalQuery(*params);
    const auto again = nsvc::s3::parseQuery(canonical);
    if (!again || nsvc::s3::canonicalQuery(*again) != canonical)
      __builtin_trap();
  }

  const nsvc::s3::IncomingRequest request{method, address->rawPath, address->rawQuery, [&](std::string_view name) {
                                            std::optional<std::string> value;
                                            for (const auto& [key, text] : headers)
                                              if (key == name && !value)
                                                value = text;
                                            return value;
                                          }};
  const auto check = nsvc::s3::checkPresigned(kCredentials, request, kNow);
  if (check.verdict == nsvc::s3::Verdict::Valid &&
      std::find(check.signedHeaders.begin(), check.signedHeaders.end(), "host") == check.signedHeaders.end())
    __builtin_trap();

  // A URL this side presigns for the key passes its own check.
  nsvc::s3::PresignRequest presign;
  presign.host = "s3.nsvc.test";
  presign.method = method.empty() ? "GET" : method;
  presign.path = "/b/" + nsvc::s3::uriEncode(address->key, true);
  presign.time = kNow;
  const std::string url = nsvc::s3::presign(kCredentials, presign);
  const auto pathAt = url.find('/', 7);
  const auto queryAt = url.find('?');
  const nsvc::s3::IncomingRequest own{presign.method, url.substr(pathAt, queryAt - pathAt), url.substr(queryAt + 1),
                                      [](std::string_view name) {
                                        return name == "host" ? std::optional<std::string>("s3.nsvc.test")
                                                              : std::nullopt;
                                      }};
  if (nsvc::s3::checkPresigned(kCredentials, own, kNow).verdict != nsvc::s3::Verdict::Valid)
    __builtin_trap();
  return 0;
}
