// Any bytes as a shared-property slot file. Nothing may crash; every slot
// read has a name and a known format; and what is read, written again and
// read back, is the same slots (those whose names a file can hold), byte
// for byte.
#include "depreciated/messaging/SlotFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using service::messaging::DataFormat;
using service::messaging::SlotFile;
using service::messaging::SlotMap;

namespace {
std::string bytesOf(const hx::mem::MemoryAtomList& list)
{
  std::string bytes;
  list.peek(bytes);
  return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  SlotMap read;
  if (SlotFile::read(reinterpret_cast<const char*>(data), size, read) != hx::NoError) {
    if (!read.empty()) std::abort();
    return 0;
  }
  SlotMap kept;
  for (const auto& [name, content] : read) {
    if (name.empty() || content.first > DataFormat::DTD_XML) std::abort();
    if (SlotFile::isElementName(name)) kept[name] = content;
  }
  const std::string written = SlotFile::write(read);
  SlotMap again;
  if (SlotFile::read(written.data(), written.size(), again) != hx::NoError) std::abort();
  if (again.size() != kept.size()) std::abort();
  for (const auto& [name, content] : kept) {
    const auto found = again.find(name);
    if (found == again.end() || found->second.first != content.first) std::abort();
    if (bytesOf(found->second.second.first) != bytesOf(content.second.first)) std::abort();
    if (bytesOf(found->second.second.second) != bytesOf(content.second.second)) std::abort();
  }
  return 0;
}
