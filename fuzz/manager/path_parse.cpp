// Path texts from outside: parsing, the text forms and the relative form
// must hold their invariants for any input.
#include "io/Path.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition)
{
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size == 0) return 0;
  // First byte: flags; the rest up to the first zero byte: the base path; the
  // rest after it: the target path.
  const bool baseIsFile = data[0] & 1;
  const bool targetIsFile = data[0] & 2;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = rest.find('\0');
  const std::string baseText = "/" + rest.substr(0, split);
  const std::string targetText = split == std::string::npos ? std::string("/") : "/" + rest.substr(split + 1);

  using hx::io::Path;
  const Path base(baseText, baseIsFile);
  const Path target(targetText, targetIsFile);

  // The stored text parses back to itself.
  check(Path(base.getPath(), baseIsFile).getPath() == base.getPath());
  check(base.CheckPathFormat() || baseIsFile);

  // The canonical form is absolute, stable and starts at the root.
  const std::string canonical = base.GetCanonicalPath();
  check(!canonical.empty() && canonical[0] == '/');
  check(Path(canonical, baseIsFile).GetCanonicalPath() == canonical);
  check(canonical.find("//") == std::string::npos);
  const std::string without = base.GetCanonicalPath_wo_Separator();
  check(!without.empty() && without[0] == '/');

  // Going from a folder to a folder by the relative text lands on the target.
  if (!baseIsFile && !targetIsFile) {
    std::string relative;
    check(base.GetRelativePathTo(target, relative) == hx::NoError);
    check(Path(canonical + relative, false).GetCanonicalPath() == target.GetCanonicalPath());
  }

  // Popping every component leaves the root.
  Path edited(base);
  edited.AppendPath(target);
  while (!edited.back().empty()) {
    const std::size_t before = edited.getPath().size();
    edited.PopBack();
    check(edited.getPath().size() < before);
  }
  check(edited.getPath() == "/");

  (void)base.GetFile_woEnding();
  (void)base.GetEnding();
  (void)base.GetDirectory();
  const std::string unified = hx::io::unifyPath(rest);
  check(hx::io::unifyPath(unified).size() <= unified.size());
  (void)hx::io::splitPath(rest);
  std::string wildcard = rest;
  Path::removeAsterixWildcardFromPathEnd(wildcard);
  return 0;
}
