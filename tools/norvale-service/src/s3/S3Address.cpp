#include "s3/S3Address.h"

#include "s3/SigV4.h"

#include <algorithm>
#include <cctype>

namespace nsvc::s3 {

namespace {

std::string lowered(std::string_view text)
{
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The name of a Host value, without its port.
std::string_view nameOf(std::string_view host)
{
  if (!host.empty() && host.front() == '[')
    return host.substr(0, host.find(']') + 1);
  return host.substr(0, host.find(':'));
}

}  // namespace

std::optional<S3Address> readAddress(std::string_view host, std::string_view target, std::string_view endpointHost,
                                     std::string* why)
{
  const auto fail = [&](const char* reason) -> std::optional<S3Address> {
    if (why)
      *why = reason;
    return std::nullopt;
  };
  if (target.empty() || target.front() != '/')
    return fail("the target is no absolute path");
  S3Address address;
  const auto question = target.find('?');
  address.rawPath = std::string(target.substr(0, question));
  if (question != std::string_view::npos)
    address.rawQuery = std::string(target.substr(question + 1));
  const auto path = percentDecode(address.rawPath);
  if (!path)
    return fail("the path is not percent-encoded correctly");

  const std::string name = lowered(nameOf(host));
  const std::string endpoint = lowered(endpointHost);
  if (!endpoint.empty() && name.size() > endpoint.size() + 1 && name.ends_with(endpoint) &&
      name[name.size() - endpoint.size() - 1] == '.') {
    address.bucket = name.substr(0, name.size() - endpoint.size() - 1);
    address.key = path->substr(1);
    return address;
  }
  const auto slash = path->find('/', 1);
  address.bucket = path->substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  if (slash != std::string::npos)
    address.key = path->substr(slash + 1);
  return address;
}

}  // namespace nsvc::s3
