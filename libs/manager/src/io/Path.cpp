#include "io/Path.h"

#include "StringUtils.h"
#include "mem/MemoryAtomList.h"

#include <cerrno>
#include <mutex>
#include <ostream>
#include <unistd.h>
#include <vector>

namespace hx::io {
namespace {

bool isSeparator(char c)
{
  return Path::GetSeparatorChars().find(c) != std::string::npos;
}

char preferredSeparator()
{
  return Path::GetSeparatorChars()[0];
}

std::string replaceSeparators(const std::string& text, char by)
{
  std::string result = text;
  for (char& c : result)
    if (isSeparator(c)) c = by;
  return result;
}

bool endsWithSeparator(const std::string& text)
{
  return !text.empty() && isSeparator(text.back());
}

bool isParentStep(const std::string& component)
{
  return component.size() >= 2 && component[0] == '.' && component[1] == '.' &&
         (component.size() == 2 || isSeparator(component[2]));
}

// The working directory may be longer than any fixed buffer: grow until it
// fits, up to a limit far above what the file system allows.
std::string readWorkingDirectory()
{
  std::vector<char> buffer(256);
  while (buffer.size() <= (1u << 20)) {
    if (getcwd(buffer.data(), buffer.size())) return buffer.data();
    if (errno != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  return {};
}

}  // namespace

Path::Path() = default;

Path::Path(const std::string& text, bool isFile)
{
  Set(text, isFile);
}

Path::Path(const Path& other)
    : mRoot(other.mRoot),
      mComponents(other.mComponents),
      mIsAbsolute(other.mIsAbsolute),
      mIsFile(other.mIsFile),
      mFlagsValid(other.mFlagsValid),
      mSize(other.mSize),
      mAttributes(other.mAttributes),
      mModificationDate(other.mModificationDate),
      mNotifiedModificationDate(other.mNotifiedModificationDate),
      mCreationDate(other.mCreationDate)
{
}

Path& Path::operator=(const Path& other)
{
  if (this == &other) return *this;
  mRoot = other.mRoot;
  mComponents = other.mComponents;
  mIsAbsolute = other.mIsAbsolute;
  mIsFile = other.mIsFile;
  mFlagsValid = other.mFlagsValid;
  mSize = other.mSize;
  mAttributes = other.mAttributes;
  mIcon = other.mIcon;
  mModificationDate = other.mModificationDate;
  mNotifiedModificationDate = other.mNotifiedModificationDate;
  mCreationDate = other.mCreationDate;
  ListenerMap listeners;
  {
    std::lock_guard<Listeners> lock(other.mListeners);
    listeners = other.mListeners;
  }
  std::lock_guard<Listeners> lock(mListeners);
  static_cast<ListenerMap&>(mListeners) = std::move(listeners);
  return *this;
}

Path::~Path() = default;

void Path::Set(const std::string& text, bool isFile)
{
  invalidateCache();
  mComponents.clear();
  mIsFile = isFile;
  parse(text);
}

void Path::parse(const std::string& text)
{
  std::string rest = toOSIndependent(text);
  mIsAbsolute = !rest.empty() && rest[0] == '/';
  if (mIsAbsolute) {
    mRoot = "/";
    rest.erase(0, 1);
  } else {
    mRoot.clear();
  }
  size_t begin = 0;
  while (begin < rest.size()) {
    const size_t separator = rest.find('/', begin);
    if (separator != std::string::npos) {
      mComponents.push_back(toOSDependent(rest.substr(begin, separator + 1 - begin)));
      begin = separator + 1;
    } else {
      std::string last = rest.substr(begin);
      if (!mIsFile) last += preferredSeparator();
      mComponents.push_back(std::move(last));
      begin = rest.size();
    }
  }
}

void Path::init()
{
  mIsAbsolute = false;
  mIsFile = false;
  mFlagsValid = false;
  mSize = 0;
  mAttributes = 0;
  mModificationDate = {};
  mNotifiedModificationDate = {};
  mCreationDate = {};
}

void Path::invalidateCache()
{
  mFlagsValid = false;
  mIcon.reset();
  mSize = 0;
}

std::string Path::getPath() const
{
  std::string text = mRoot;
  for (const auto& c : mComponents) text += c;
  return text;
}

std::string Path::GetCanonicalPath() const
{
  if (!mIsAbsolute) {
    Path resolved = GetWorkingDirectory();
    // Without a readable working directory the resolution would start from a
    // relative Path again; the root is the one sound base left.
    if (!resolved.mIsAbsolute) resolved.Set("/", false);
    resolved.invalidateCache();
    resolved.mComponents.insert(resolved.mComponents.end(), mComponents.begin(), mComponents.end());
    resolved.mIsFile = mIsFile;
    return resolved.GetCanonicalPath();
  }
  std::deque<std::string> components = mComponents;
  size_t i = 0;
  while (i < components.size()) {
    const std::string& c = components[i];
    if (c.empty() || (c.size() == 1 && isSeparator(c[0])) || (c.size() >= 2 && c[0] == '.' && isSeparator(c[1]))) {
      components.erase(components.begin() + i);
    } else if (isParentStep(c)) {
      if (i == 0) {
        components.erase(components.begin());
      } else {
        components.erase(components.begin() + (i - 1), components.begin() + (i + 1));
        --i;
      }
    } else {
      ++i;
    }
  }
  std::string text = mRoot;
  for (const auto& c : components) text += c;
  return toOSDependent(text);
}

std::string Path::GetCanonicalPath_wo_Separator() const
{
  std::string text = GetCanonicalPath();
  if (mComponents.empty()) return text;
  if (isUNC() && mComponents.size() < 2) return text;
  // "/a/.." is the root: its separator is all there is and stays.
  if (text.size() > 1 && endsWithSeparator(text)) text.pop_back();
  return text;
}

std::string Path::GetOSIndependentName_with_Separator() const
{
  return toOSIndependent(GetCanonicalPath());
}

std::string Path::GetOSIndependentName_wo_Separator() const
{
  return toOSIndependent(GetCanonicalPath_wo_Separator());
}

std::string Path::GetDirectory() const
{
  std::string text = mRoot;
  const size_t count = mIsFile && !mComponents.empty() ? mComponents.size() - 1 : mComponents.size();
  for (size_t i = 0; i < count; ++i) text += mComponents[i];
  return toOSDependent(text);
}

std::string Path::GetFile() const
{
  if (mComponents.empty()) return {};
  std::string name = mComponents.back();
  if (endsWithSeparator(name)) name.pop_back();
  return name;
}

std::string Path::GetFile_woEnding() const
{
  const std::string name = GetFile();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string Path::GetEnding() const
{
  const std::string name = GetFile();
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string Path::back() const
{
  return mComponents.empty() ? std::string() : mComponents.back();
}

void Path::AppendDir(const std::string& name, bool isFile)
{
  if (name.empty()) return;
  invalidateCache();
  if (isFile) {
    mComponents.push_back(name);
    mIsFile = true;
  } else {
    mComponents.push_back(endsWithSeparator(name) ? name : name + preferredSeparator());
  }
}

void Path::AppendPath(const Path& other)
{
  invalidateCache();
  mComponents.insert(mComponents.end(), other.mComponents.begin(), other.mComponents.end());
  mIsFile = other.mIsFile;
}

void Path::SetFile(const std::string& name)
{
  invalidateCache();
  if (mIsFile && !mComponents.empty()) {
    mComponents.back() = name;
  } else {
    mComponents.push_back(name);
    mIsFile = true;
  }
}

std::string Path::PopBack()
{
  if (mComponents.empty()) return {};
  invalidateCache();
  std::string last = std::move(mComponents.back());
  mComponents.pop_back();
  if (mIsFile) {
    mIsFile = false;
    if (endsWithSeparator(last)) last.pop_back();
  }
  return last;
}

Path Path::GetParent() const
{
  Path parent(*this);
  if (parent.mComponents.empty()) return parent;
  parent.invalidateCache();
  parent.mComponents.pop_back();
  parent.mIsFile = false;
  return parent;
}

ErrorID Path::GetRelativePathTo(const Path& target, std::string& relative) const
{
  relative.clear();
  Path to(target.GetCanonicalPath(), target.mIsFile);
  Path from(GetCanonicalPath(), mIsFile);
  if (to.mRoot != from.mRoot) return hx_WrongParameter;
  // A file is taken relative to its folder.
  if (to.mIsFile && !to.mComponents.empty()) to.mComponents.pop_back();
  if (from.mIsFile && !from.mComponents.empty()) from.mComponents.pop_back();
  while (!to.mComponents.empty() && !from.mComponents.empty() && to.mComponents.front() == from.mComponents.front()) {
    to.mComponents.pop_front();
    from.mComponents.pop_front();
  }
  for (size_t i = 0; i < from.mComponents.size(); ++i) to.mComponents.push_front(std::string("..") + preferredSeparator());
  to.mRoot.clear();
  to.mIsAbsolute = false;
  to.mIsFile = false;
  const std::string name = target.GetFile();
  if (target.mIsFile && !name.empty()) to.AppendDir(name, true);
  relative = to.getPath();
  return NoError;
}

bool Path::isUNC() const
{
  return mRoot.size() >= 2 && isSeparator(mRoot[0]) && isSeparator(mRoot[1]);
}

bool Path::CheckPathFormat() const
{
  for (size_t i = 0; i < mComponents.size(); ++i) {
    const bool isFileName = mIsFile && i + 1 == mComponents.size();
    if (endsWithSeparator(mComponents[i]) == isFileName) return false;
  }
  return true;
}

bool Path::CheckPathFormat(const std::string& text)
{
  if (text.empty()) return true;
  return Path(text, false).CheckPathFormat() && text == toOSDependent(text);
}

std::string Path::StripFinalSeparator(const std::string& text)
{
  if (!endsWithSeparator(text)) return text;
  return Path(text, false).GetCanonicalPath_wo_Separator();
}

void Path::removeAsterixWildcardFromPathEnd(std::string& text)
{
  if (text.find('*') == std::string::npos) return;
  size_t cut = text.rfind('\\');
  if (cut == std::string::npos) cut = text.rfind('/');
  if (cut == std::string::npos) return;
  text.erase(cut + 1);
}

const std::string& Path::GetSeparatorChars()
{
  static const std::string separators("/");
  return separators;
}

Path Path::GetWorkingDirectory()
{
  std::string text = readWorkingDirectory();
  if (!text.empty() && text.back() != preferredSeparator()) text += preferredSeparator();
  return Path(text, false);
}

std::ostream& operator<<(std::ostream& os, const Path& path)
{
  return os << path.getPath();
}

std::string toOSIndependent(const std::string& text)
{
  return replaceSeparators(text, '/');
}

std::string toOSDependent(const std::string& text)
{
  return replaceSeparators(text, preferredSeparator());
}

std::string unifyPath(const std::string& text)
{
  std::string result = std::str_trim(text, std::string(" '\""));
  std::replace(result, "\\", '/', 0);
  // Behind the first two characters, so that a leading "//" survives.
  constexpr unsigned long kFrom = 2;
  result = std::replace(result, {{"://", "$(authority)"}}, kFrom);
  result = std::replace(result, {{"//", "/"}}, kFrom);
  return std::replace(result, {{"$(authority)", "://"}}, kFrom);
}

std::pair<std::string, std::string> splitPath(const std::string& text)
{
  const std::string unified = std::str_trim(unifyPath(text), ' ');
  const size_t slash = unified.rfind('/');
  if (slash == std::string::npos) return {std::string(), unified};
  std::string folder = unified.substr(0, slash);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return {folder, unified.substr(slash + 1)};
}

std::string getShortPathName(const std::string& text)
{
  return text;
}

void Path::serialize(hx::mem::MemoryAtomList& out) const
{
  const unsigned char flag = mIsFile ? 1 : 0;
  out.push_back(&flag, 1);
  out << getPath();
}

hx::ErrorID Path::deserialize(hx::mem::MemoryAtomList& in)
{
  constexpr unsigned kHead = 5;  // flag byte and 4-byte length
  if (in.size() < kHead) return hx::sl_DataContentError;
  unsigned char head[kHead];
  hx::mem::MemoryAtomList view;
  in.peek_front(view, kHead);
  view.copy(head);
  const std::uint32_t length = std::uint32_t(head[1]) | std::uint32_t(head[2]) << 8 |
                               std::uint32_t(head[3]) << 16 | std::uint32_t(head[4]) << 24;
  if (in.size() - kHead < length) return hx::sl_DataContentError;
  in.pop_front(1);
  std::string text;
  if (const hx::ErrorID rc = in >> text; rc != hx::NoError) return rc;
  Set(text, head[0] != 0);
  return hx::NoError;
}

}  // namespace hx::io
