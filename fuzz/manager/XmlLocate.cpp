// Paths from outside through Node::locate over a small fixed document: the
// result is null or a node of that document, reached by the path's steps.
#include "xml/Document.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 4096) return 0;
  static xml::Document* doc = [] {
    auto* d = new xml::Document;
    const std::string valid = "<a><b>t<c/><![CDATA[x]]></b><b><d>u</d></b></a>";
    if (d->parse(valid.data(), valid.size()) != 0) std::abort();
    return d;
  }();
  const std::string path(reinterpret_cast<const char*>(data), size);
  const xml::Node found = doc->node().locate(path.c_str());
  if (found.isNull()) return 0;
  // Walk back up: every step of the path (up to its first zero) is one parent link.
  const char* p = path.c_str();
  std::size_t steps = 1;
  for (const char* s = p; (s = std::strchr(s, '/')); ++s) ++steps;
  xml::Node up = found;
  for (std::size_t i = 0; i < steps; ++i) {
    up = up.parent();
    if (up.isNull()) std::abort();
  }
  if (up != doc->node()) std::abort();
  return 0;
}
