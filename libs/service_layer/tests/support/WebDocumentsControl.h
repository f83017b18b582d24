#pragma once
// The local service's web documents as a test scripts and reads them
// through its control: a body served for a path, and how often a path was
// fetched (which tells a network answer from the client's cache).
#include "support/ServiceProcess.h"

#include <cstddef>
#include <string>

namespace service::testing {

// A text as a JSON string literal.
inline std::string jsonQuoted(const std::string& text)
{
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// True when the service took the body for the path.
inline bool serveDocument(nsvc::test::ServiceProcess& service, const std::string& path, const std::string& body)
{
  return service.command(R"({"cmd":"web.set","path":)" + jsonQuoted(path) + R"(,"body":)" + jsonQuoted(body) + "}") ==
         R"({"ok":true})";
}

// The fetches of the path so far; the largest number when the service did
// not answer.
inline std::size_t documentFetches(nsvc::test::ServiceProcess& service, const std::string& path)
{
  const std::string answer = service.command(R"({"cmd":"web.fetches","path":)" + jsonQuoted(path) + "}");
  const std::size_t at = answer.find("\"fetches\":");
  return at == std::string::npos ? static_cast<std::size_t>(-1) : std::stoul(answer.substr(at + 10));
}

}  // namespace service::testing
