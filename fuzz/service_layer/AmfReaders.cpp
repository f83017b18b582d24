// Any bytes through every AMF reader, on raw memory (a heap copy of exactly
// the input, so that a read past its end is caught) and on a byte list,
// read one value after another from the front. A refused value leaves the
// cursor and the list as they were; an accepted one moves them forward, and
// never past the end.
#include "mem/MemoryAtomList.h"
#include "recording/flash/AmfCodec.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Raw = std::function<bool(const unsigned char*&, const unsigned char*)>;
using Listed = std::function<bool(hx::mem::MemoryAtomList&)>;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::vector<unsigned char> copy(data, data + size);
  std::string s;
  double x = 0;
  std::int64_t ms = 0;
  std::uint32_t u = 0;
  bool r = false;
  hx::mem::MemoryAtomList sink;
  const Raw raw[] = {
      [&](auto& c, auto e) { return flash::ReadAMF3_UI29_Body(c, e, u); },
      [&](auto& c, auto e) { return flash::ReadAMF3ArrayLen(c, e, u, r); },
      [&](auto& c, auto e) { return flash::ReadAMF3Integer(c, e, u); },
      [&](auto& c, auto e) { return flash::ReadAMF3String(c, e, s); },
      [&](auto& c, auto e) { return flash::ReadAMF3String(sink, c, e); },
      [&](auto& c, auto e) { return flash::ReadAMF3ByteArray(sink, c, e); },
      [&](auto& c, auto e) { return flash::ReadAMF3Number_Body(c, e, x); },
      [&](auto& c, auto e) { return flash::ReadAMF3Number(c, e, x); },
      [&](auto& c, auto e) { return flash::ReadAMF3Date(c, e, ms); },
      [&](auto& c, auto e) { return flash::ReadAMF0Number(c, e, x); },
      [&](auto& c, auto e) { return flash::ReadAMF0String(c, e, s); },
      [&](auto& c, auto e) { return flash::ReadAMF0LongString(c, e, s); },
  };
  const unsigned char* end = copy.data() + copy.size();
  for (const Raw& read : raw) {
    const unsigned char* cursor = copy.data();
    while (cursor < end) {
      const unsigned char* before = cursor;
      if (!read(cursor, end)) {
        if (cursor != before) std::abort();
        break;
      }
      if (cursor <= before || cursor > end) std::abort();
    }
    sink = hx::mem::MemoryAtomList();
  }

  const Listed listed[] = {
      [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3ArrayLen(l, u, r); },
      [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3Number(l, x); },
      [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3Date(l, ms); },
      [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3String(sink, l); },
      [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3ByteArray(sink, l); },
      [&](hx::mem::MemoryAtomList& l) { return flash::ReadAMF3Type(l).has_value(); },
  };
  for (const Listed& read : listed) {
    hx::mem::MemoryAtomList list(data, static_cast<unsigned>(size));
    while (!list.empty()) {
      const unsigned before = list.size();
      const auto type = flash::GetAMF3Type(list);
      if (!type || list.size() != before) std::abort();
      if (!read(list)) {
        if (list.size() != before) std::abort();
        break;
      }
      if (list.size() >= before) std::abort();
    }
    if (flash::GetAMF3Type(list).has_value() != !list.empty()) std::abort();
    sink = hx::mem::MemoryAtomList();
  }
  return 0;
}
