// Peer XML texts through the document wrapper: a parse either gives a
// document that can be walked and printed, or leaves none; deep nesting is
// refused instead of overflowing the stack.
#include "xml/Document.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Visits every node and attribute, as a reader of the document would.
std::size_t walk(xml::Node node, int depth)
{
  if (depth > xml::Document::kMaxNestingDepth + 2) std::abort();
  std::size_t seen = 1;
  for (xml::Attribute a = node.attribute(); a; a = a.next())
    if (!a.name() || !a.value()) std::abort();
  for (xml::Node c = node.child(); c; c = c.next()) {
    if (c.parent() != node || !c.name() || !c.value()) std::abort();
    seen += walk(c, depth + 1);
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 1 << 20) return 0;
  xml::Document doc;
  const int result = doc.parse(reinterpret_cast<const char*>(data), size);
  if (result != 0) {
    if (result != 1 || doc.hasDocument()) std::abort();
    return 0;
  }
  walk(doc.node(), 0);
  std::string printed;
  doc.node().print(printed, (size & 1) != 0);
  // Parsing the printed text again must stay within the bound as well.
  xml::Document again;
  const int reparsed = again.parse(printed.data(), printed.size());
  if (reparsed != 0 && reparsed != 1) std::abort();
  return 0;
}
