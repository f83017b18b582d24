#include "startup/ArtefactCopy.h"

#include "OsErrorMap.h"
#include "RandomPattern.h"
#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "io/unix/Folders.h"
#include "log/FullLog.h"
#include "startup/ComponentInfo.h"
#include "startup/ProductInfo.h"
#include "startup/unix/RepositoryFiles.h"

#include <cstdio>
#include <sys/stat.h>

namespace tirem {
namespace {

constexpr mode_t kFolderMode = 0755;
// Names tried for the temporary copy before giving up.
constexpr int kTemporaryNameTries = 8;

bool isRegularFile(const std::string& path)
{
  return (hx::io::Path(path, true).getAttributes() & hx::io::ATTR_FILE) != 0;
}

bool isPlainFileName(const std::string& name)
{
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// A name beside the target that no entry has yet; empty when none is found.
std::string temporaryNameBeside(const std::string& folder, const std::string& fileName)
{
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    const std::string name = folder + "." + fileName + "." + std::createUID("~~~~~~~~~~~~") + ".part";
    if (!platform::entryExists(name)) return name;
  }
  return {};
}

// Copies the source under a temporary name in the target's folder and
// renames the copy to the target only when it is complete; a failed copy is
// removed again, and the target stays as it was.
hx::ErrorID copyCompletely(const std::string& folder, const std::string& fileName, const std::string& source,
                           const std::string& target)
{
  const std::string temporary = temporaryNameBeside(folder, fileName);
  if (temporary.empty()) return hx::hx_CouldNotCreateFile;
  hx::ErrorID result = hx::io::Path::copyFile(temporary, source, nullptr, nullptr, hx::io::CM_KEEP_EXISTING);
  // A write that failed only when the file was closed shows in its length.
  if (result == hx::NoError && hx::io::Path(temporary, true).Length() != hx::io::Path(source, true).Length())
    result = hx::hx_CouldNotWriteFile;
  // The repository is shared: nobody but its owner may change a program in it.
  if (result == hx::NoError) result = platform::removeGroupAndOtherWrite(temporary);
  if (result == hx::NoError && std::rename(temporary.c_str(), target.c_str()) != 0)
    result = hx::getLastError(hx::hx_CouldNotWriteFile);
  if (result != hx::NoError) {
    HX_LOG(hx::LogError) << "could not copy '" << source << "' to '" << target << "': " << result;
    if (platform::entryExists(temporary)) hx::io::Remove(temporary, true, nullptr);
  }
  return result;
}

bool isTrustedEntry(const std::string& path, bool isFile)
{
  platform::RepositoryFiles& files = platform::repositoryFiles();
  platform::EntryStatus status;
  if (!files.status(path, status)) return false;
  if (status.isLink || (isFile ? !status.isFile : !status.isFolder)) return false;
  if (status.owner != files.currentUser() && status.owner != 0) return false;
  return (status.mode & (S_IWGRP | S_IWOTH)) == 0;
}

// True when nobody but this user or root can have put the file there or
// changed it: the file and every folder from the program's folder root down
// to it are no symbolic links, belong to this user or root and are not
// writable by group or others.
bool isTrustedRepositoryCopy(const std::string& copy)
{
  const std::string root = hx::platform::resolveFolder("/");
  const std::string file = hx::io::Path(copy, true).GetCanonicalPath_wo_Separator();
  if (file.compare(0, root.size(), root) != 0) return false;
  for (std::size_t slash = root.size() - 1; slash != std::string::npos; slash = file.find('/', slash + 1)) {
    const std::string folder = slash == 0 ? std::string("/") : file.substr(0, slash);
    if (!isTrustedEntry(folder, false)) return false;
  }
  return isTrustedEntry(file, true);
}

}  // namespace

hx::ErrorID tryCopyArtefakt(const std::string& destinationFolder, const std::string& source,
                            const std::string& fileName, std::string* resultPath)
{
  if (!isRegularFile(source)) return hx::hx_FileDoesNotExists;
  if (destinationFolder.empty() || !isPlainFileName(fileName)) return hx::tirem_InvalidParameter;
  if (resultPath) *resultPath = source;
  const std::string folder = destinationFolder.back() == '/' ? destinationFolder : destinationFolder + "/";
  const std::string target = folder + fileName;
  if (hx::io::Path(source, true).fileEquals(target, hx::io::Path::CMP_SIZE | hx::io::Path::CMP_MODIFICATION_DATE)) {
    if (resultPath) *resultPath = target;
    return hx::sl_ObjectExists;
  }
  hx::ErrorID result = platform::createFoldersWithMode(folder, kFolderMode);
  if (result == hx::NoError) result = copyCompletely(folder, fileName, source, target);
  if (result == hx::NoError || isRegularFile(target)) {
    if (resultPath) *resultPath = target;
    return hx::NoError;
  }
  return result;
}

hx::ErrorID tryCopyArtefakt(const std::string& destinationFolder, const std::string& source,
                            std::string* resultPath)
{
  const std::string fileName = hx::io::Path(source, true).GetFile();
  if (fileName.empty()) return hx::hx_FileDoesNotExists;
  return tryCopyArtefakt(destinationFolder, source, fileName, resultPath);
}

hx::ErrorID tryCopyArtefaktIntoRepository(const ProductInfo& product, const ComponentInfo& component,
                                          const std::string& source, std::string* resultPath)
{
  return tryCopyArtefakt(product.getRepositoryLocation(component), source, resultPath);
}

hx::ErrorID tryCopyArtefaktIntoRepository(const ProductInfo& product, const ComponentInfo& component,
                                          const std::string& source, const std::string& fileName,
                                          std::string* resultPath)
{
  return tryCopyArtefakt(product.getRepositoryLocation(component), source, fileName, resultPath);
}

std::string getProcessPathFromWithinRepository()
{
  const std::string& known = hx::io::Path::mProcessPathWithName;
  const std::string own = known.empty() ? hx::io::getProcessPathWithName() : known;
  const ProductInfo product("core", release, "");
  ComponentInfo component;
  component.mComponent = tirem_app;
  component.mVersion = VersionInfo::createMinVersion(hx::io::getModuleVersion(own));
  std::string path = own;
  tryCopyArtefaktIntoRepository(product, component, own, &path);
  if (path != own && !isTrustedRepositoryCopy(path)) {
    HX_LOG(hx::LogWarning) << "the repository copy '" << path
                       << "' could have been changed by another user; running '" << own << "' instead";
    return own;
  }
  return path;
}

}  // namespace tirem
