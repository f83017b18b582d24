#pragma once
// The format names the clipboard classes share, the three list shapes in
// which formats travel (names; names with bytes; names with sizes), the free
// functions over those lists, and service::ClipboardRawData, the plain byte
// buffer through which the local clipboard hands over one format's bytes.
//
// Names compare byte for byte and case-sensitively; a list may hold any
// other name and duplicates, and lookups take the first match. Pure values
// and functions: no state, no locks; a list belongs to its caller.
#include "mem/MemoryAtomList.h"

#include <list>
#include <string>
#include <utility>
#include <vector>

namespace service {

namespace ClipboardFormats {
inline constexpr const char* BITMAP_FORMAT = "air:bitmap";
inline constexpr const char* FILE_LIST_FORMAT = "air:file list";
inline constexpr const char* HTML_FORMAT = "air:html";
inline constexpr const char* RICH_TEXT_FORMAT = "air:rtf";
inline constexpr const char* TEXT_FORMAT = "air:text";
inline constexpr const char* URL_FORMAT = "air:url";
// Not a data format: the marker of content this program placed by
// reference, so that its own placement is not offered back to the peer.
inline constexpr const char* TIREM_PRESERVED = "tirem:preserved";
}  // namespace ClipboardFormats

// The peers' words for how content may be passed on; nothing here reads them.
namespace ClipboardTransferMode {
inline constexpr const char* CLONE_ONLY = "cloneOnly";
inline constexpr const char* CLONE_PREFERRED = "clonePreferred";
inline constexpr const char* ORIGINAL_ONLY = "originalOnly";
inline constexpr const char* ORIGINAL_PREFERRED = "originalPreferred";
}  // namespace ClipboardTransferMode

using FormatList = std::list<std::string>;
using FormatData = std::pair<std::string, hx::mem::MemoryAtomList>;
using DataList = std::list<FormatData>;
using FormatSize = std::pair<std::string, unsigned int>;
using SizeList = std::list<FormatSize>;

// The first element named `format`, or the list's end.
FormatList::iterator findFormat(FormatList& list, const std::string& format);
FormatList::const_iterator findFormat(const FormatList& list, const std::string& format);
DataList::iterator findFormat(DataList& list, const std::string& format);
DataList::const_iterator findFormat(const DataList& list, const std::string& format);
SizeList::iterator findFormat(SizeList& list, const std::string& format);
SizeList::const_iterator findFormat(const SizeList& list, const std::string& format);

bool containsFormat(const FormatList& list, const std::string& format);
bool containsFormat(const DataList& list, const std::string& format);
bool containsFormat(const SizeList& list, const std::string& format);

// Removes the first element named `format`; false when there is none.
bool eraseFormat(DataList& list, const std::string& format);
bool eraseFormat(SizeList& list, const std::string& format);

// `names` becomes the names of `data`, in order.
void getDescrList(FormatList& names, const DataList& data);
// `sizes` becomes the names of `data` with their byte counts, in order.
void getSizeList(SizeList& sizes, const DataList& data);

// One format's bytes as the local clipboard hands them over: all of them
// count, a terminating zero byte included when one was added.
class ClipboardRawData {
public:
  // n zero bytes.
  explicit ClipboardRawData(unsigned int n = 0);
  // The list's bytes and one zero byte; an empty list gives no bytes.
  explicit ClipboardRawData(const hx::mem::MemoryAtomList& data);

  void set(const hx::mem::MemoryAtomList& data);
  // Exactly `n` bytes from `data`, nothing added.
  void set(const void* data, unsigned int n);
  // The text and one zero byte; an empty text leaves the content as it is.
  void set(const std::string& text);

  // Never null: an empty buffer points at a constant zero byte.
  operator const char*() const { return ptr(); }
  const char* ptr() const;
  unsigned int size() const { return static_cast<unsigned int>(mData.size()); }

  std::vector<char> mData;
};

}  // namespace service
