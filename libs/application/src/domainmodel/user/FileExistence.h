#pragma once
// application::dm::FileExistence: the answer for one file a peer wants to
// transfer here: the path as the peer listed it, where it would land, and
// whether something exists there and is a file. Written as the complex
// value "FileExistence": target path, source path, is file, exists.
//
// The tests look at the file system as it is; a path that cannot be
// examined counts as missing, and a missing path counts as a file.
//
// A plain reference-counted value; any thread.
#include "delegate/SmartPtr.h"
#include "presentation/ISerializable.h"

#include <string>

namespace application::dm {

class FileExistence : public sl::ISerializable {
public:
  FileExistence() = default;
  FileExistence(std::string sourcePath, std::string targetPath);

  static SmartPtr<FileExistence> create(const std::string& sourcePath, const std::string& targetPath);
  // Something is at the path, or at the path without a trailing "*".
  static bool exisits(const std::string& path);
  // The path is a file, or, without a trailing "*", is not a folder.
  static bool isFile(const std::string& path);

  void serialize(sl::Message& message) const override;
  // Reads into locals first: a value that breaks off changes nothing.
  sl::ISerializable* deserialize(sl::Message& message) override;

  std::string mSourcePath;
  std::string mTargetPath;
  bool mIsFile = false;
  bool mExists = false;
};

}  // namespace application::dm
