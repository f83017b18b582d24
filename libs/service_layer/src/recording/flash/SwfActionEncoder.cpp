#include "recording/flash/SwfActionEncoder.h"

#include "mem/MemoryAtomList.h"
#include "recording/flash/SwfStreamInterface.h"

namespace flash {

void SwfActionEncoder::SwfSymbolClass::AddLink(std::uint16_t id, const std::string& name)
{
  mLinks.push_back(SmartPtr<Link>(new Link(id, name)));
}

void SwfActionEncoder::SwfSymbolClass::serialize(hx::mem::MemoryAtomList& out) const
{
  hx::mem::MemoryAtomList content;
  for (const SmartPtr<Link>& link : mLinks) {
    AppendLE16(content, link->mId);
    content.push_back(link->mName.c_str(), static_cast<unsigned>(link->mName.size() + 1));
  }
  AppendTagHeader(out, 76, content.size() + 2);
  AppendLE16(out, static_cast<unsigned>(mLinks.size()));
  out.push_back(content);
}

SwfActionEncoder::SwfActionEncoder() { mSymbols.AddLink(0, cMainClass); }

void SwfActionEncoder::LinkByteArray(const std::string& name, std::uint16_t id) { mSymbols.AddLink(id, name); }

void SwfActionEncoder::EncodeSymbolLinks(SwfStreamInterface& stream) const
{
  mSymbols.serialize(stream.tagList());
  stream.AppendContent(stream.tagList());
}

void SwfActionEncoder::EncodeSetupCommand(SwfStreamInterface& stream)
{
  stream.AppendContent(mEncodeSetupCommand, static_cast<unsigned>(mEncodeSetupCommandSize));
}

}  // namespace flash
