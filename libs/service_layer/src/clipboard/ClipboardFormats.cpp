#include "clipboard/ClipboardFormats.h"

#include <algorithm>

namespace service {

namespace {

const std::string& nameOf(const std::string& entry) { return entry; }
template <class T>
const std::string& nameOf(const std::pair<std::string, T>& entry)
{
  return entry.first;
}

template <class List>
auto findIn(List& list, const std::string& format)
{
  return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return nameOf(entry) == format; });
}

template <class List>
bool eraseIn(List& list, const std::string& format)
{
  const auto found = findIn(list, format);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

}  // namespace

FormatList::iterator findFormat(FormatList& list, const std::string& format) { return findIn(list, format); }
FormatList::const_iterator findFormat(const FormatList& list, const std::string& format)
{
  return findIn(list, format);
}
DataList::iterator findFormat(DataList& list, const std::string& format) { return findIn(list, format); }
DataList::const_iterator findFormat(const DataList& list, const std::string& format) { return findIn(list, format); }
SizeList::iterator findFormat(SizeList& list, const std::string& format) { return findIn(list, format); }
SizeList::const_iterator findFormat(const SizeList& list, const std::string& format) { return findIn(list, format); }

bool containsFormat(const FormatList& list, const std::string& format) { return findIn(list, format) != list.end(); }
bool containsFormat(const DataList& list, const std::string& format) { return findIn(list, format) != list.end(); }
bool containsFormat(const SizeList& list, const std::string& format) { return findIn(list, format) != list.end(); }

bool eraseFormat(DataList& list, const std::string& format) { return eraseIn(list, format); }
bool eraseFormat(SizeList& list, const std::string& format) { return eraseIn(list, format); }

void getDescrList(FormatList& names, const DataList& data)
{
  names.clear();
  for (const FormatData& entry : data) names.push_back(entry.first);
}

void getSizeList(SizeList& sizes, const DataList& data)
{
  sizes.clear();
  for (const FormatData& entry : data) sizes.emplace_back(entry.first, entry.second.size());
}

ClipboardRawData::ClipboardRawData(unsigned int n) : mData(n, '\0') {}

ClipboardRawData::ClipboardRawData(const hx::mem::MemoryAtomList& data) { set(data); }

void ClipboardRawData::set(const hx::mem::MemoryAtomList& data)
{
  mData.clear();
  if (data.empty()) return;
  mData.resize(data.size() + 1u, '\0');
  data.copy(mData.data());
}

void ClipboardRawData::set(const void* data, unsigned int n)
{
  const char* bytes = static_cast<const char*>(data);
  mData.assign(bytes, bytes + n);
}

void ClipboardRawData::set(const std::string& text)
{
  if (text.empty()) return;
  mData.assign(text.begin(), text.end());
  mData.push_back('\0');
}

const char* ClipboardRawData::ptr() const
{
  static const char cZero = '\0';
  return mData.empty() ? &cZero : mData.data();
}

}  // namespace service
