#pragma once
// sl::SignatureInfo: the result and argument records of one member-function
// type, shared by every method of that type; and sl::ArgContainer, the
// untyped argument list of one call. Signatures are made once under the
// create lock (MethodInfo::GetSignature) and read-only afterwards.
#include <vector>

namespace sl {

class Message;
class TypeInfo;

// Up to ten argument pointers in argument order and the number in use.
struct ArgContainer {
  static constexpr unsigned int cMaxArguments = 10;
  void* mArgs[cMaxArguments] = {};
  unsigned int mCount = 0;
};

class SignatureInfo {
public:
  // Writes the first `mCount` arguments (never more than the signature has)
  // with their records' serialize functions.
  void serializeArgs(Message& message, const ArgContainer& args) const;
  // Reads into the first `mCount` arguments (never more than the signature
  // has) with their records' deserialize functions.
  void DeserializeArgs(Message& message, const ArgContainer& args) const;

  const TypeInfo* mResult = nullptr;
  std::vector<const TypeInfo*> mArguments;
  bool mIsCreate = false;
  bool mIsStatic = false;
};

}  // namespace sl
