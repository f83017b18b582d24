#pragma once
// flash::SwfActionEncoder: the ActionScript side of a recording movie: the
// fixed DoABC block of the loader program (flash::mEncodeSetupCommand) and
// the SymbolClass links from character ids to class names, starting with
// the movie itself (character 0) as "flash_player_bootcamp". One thread at
// a time.
#include "delegate/Obj.h"
#include "delegate/SmartPtr.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

namespace hx::mem {
class MemoryAtomList;
}

namespace flash {

class SwfStreamInterface;

// The loader's DoABC tag, header included (generated from the loader's
// source, see loader/regenerate.sh).
extern const unsigned char mEncodeSetupCommand[];
extern const std::size_t mEncodeSetupCommandSize;

class SwfActionEncoder {
public:
  static constexpr const char* cMainClass = "flash_player_bootcamp";

  class SwfSymbolClass {
  public:
    class Link : public hx::smart_ptr::Obj {
    public:
      Link(std::uint16_t id, std::string name) : mId(id), mName(std::move(name)) {}
      std::uint16_t mId;
      std::string mName;
    };

    void AddLink(std::uint16_t id, const std::string& name);
    // The SymbolClass tag: header (short up to 62 bytes), the 16-bit number
    // of links, each link's id and zero-terminated name in the order added.
    void serialize(hx::mem::MemoryAtomList& out) const;
    const std::list<SmartPtr<Link>>& links() const { return mLinks; }

  private:
    std::list<SmartPtr<Link>> mLinks;
  };

  SwfActionEncoder();

  void LinkByteArray(const std::string& name, std::uint16_t id);
  // Appends the SymbolClass tag of the links to the stream.
  void EncodeSymbolLinks(SwfStreamInterface& stream) const;
  // Appends the DoABC block unchanged.
  static void EncodeSetupCommand(SwfStreamInterface& stream);

  const SwfSymbolClass& symbolClass() const { return mSymbols; }

private:
  SwfSymbolClass mSymbols;
};

}  // namespace flash
