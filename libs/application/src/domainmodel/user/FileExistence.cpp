#include "domainmodel/user/FileExistence.h"

#include "io/Path.h"
#include "presentation/Message.h"
#include "presentation/MessageScopes.h"

#include <QFileInfo>
#include <QString>

#include <utility>

namespace application::dm {

namespace {

QFileInfo infoOf(const std::string& path) { return QFileInfo(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()))); }

std::string withoutWildcard(std::string path)
{
  hx::io::Path::removeAsterixWildcardFromPathEnd(path);
  return path;
}

}  // namespace

FileExistence::FileExistence(std::string sourcePath, std::string targetPath)
    : mSourcePath(std::move(sourcePath)), mTargetPath(std::move(targetPath))
{
}

SmartPtr<FileExistence> FileExistence::create(const std::string& sourcePath, const std::string& targetPath)
{
  return SmartPtr<FileExistence>(new FileExistence(sourcePath, targetPath));
}

bool FileExistence::exisits(const std::string& path)
{
  if (path.empty()) return false;
  if (infoOf(path).exists()) return true;
  return infoOf(withoutWildcard(path)).exists();
}

bool FileExistence::isFile(const std::string& path)
{
  if (!path.empty() && infoOf(path).isFile()) return true;
  return !infoOf(withoutWildcard(path)).isDir();
}

void FileExistence::serialize(sl::Message& message) const
{
  sl::WriteComplexTypeScope scope(message, "FileExistence");
  message.WriteString(mTargetPath);
  message.WriteString(mSourcePath);
  message.WriteBool(mIsFile);
  message.WriteBool(mExists);
}

sl::ISerializable* FileExistence::deserialize(sl::Message& message)
{
  sl::ReadComplexTypeScope scope(message);
  std::string target;
  std::string source;
  bool file = false;
  bool exists = false;
  message.ReadString(target);
  message.ReadString(source);
  message.ReadBool(file);
  message.ReadBool(exists);
  mTargetPath = std::move(target);
  mSourcePath = std::move(source);
  mIsFile = file;
  mExists = exists;
  return this;
}

}  // namespace application::dm
