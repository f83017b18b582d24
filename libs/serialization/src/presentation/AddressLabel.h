#pragma once
// sl::AddressLabel: where one outgoing remote call goes. So far it carries
// what a message writes of a call: the target's object path, the method
// name and whether the call addresses a type rather than an instance.
// A plain value owned by its caller and used by one thread at a time.
#include <string>

namespace sl {

class AddressLabel {
public:
  AddressLabel() = default;
  AddressLabel(std::string path, std::string method, bool isStatic = false);

  const std::string& getPath() const { return mPath; }
  const std::string& getMethod() const { return mMethod; }
  bool isStatic() const { return mIsStatic; }

  std::string mPath;
  std::string mMethod;
  bool mIsStatic = false;
};

}  // namespace sl
