#include "presentation/MethodInfo.h"

#include "presentation/CppTypeInfo.h"
#include "presentation/CreateTypeLock.h"
#include "presentation/SignatureInfo.h"
#include "presentation/TypeAssets.h"

#include <cstring>
#include <ostream>

namespace sl {

MethodInfo::MethodInfo(const std::string& name, int attributes, const SignatureInfo* signature,
                       const unsigned char* memberAddress, int length, PriorityLevel priority)
    : mName(name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1)),
      mSignature(signature),
      mAttributes(attributes),
      mTransportProperties(new TransportProperties(priority, false))
{
  std::memset(mMemberAddress, 0, sizeof mMemberAddress);
  if (memberAddress != nullptr && length > 0) {
    std::memcpy(mMemberAddress, memberAddress, length < 16 ? static_cast<std::size_t>(length) : 16);
  }
  gAllocatedMethods.insert(this);
}

MethodInfo::~MethodInfo() = default;

SignatureInfo* MethodInfo::GetSignature(SignatureInfo** slot, const TypeInfo** records, unsigned int count,
                                        bool isStatic)
{
  return createOnce(*slot, [&](SignatureInfo*& target) {
    auto* signature = new SignatureInfo;
    if (count > 0 && records != nullptr) {
      signature->mResult = records[0];
      signature->mArguments.assign(records + 1, records + count);
    }
    signature->mIsCreate = false;
    signature->mIsStatic = isStatic;
    target = signature;
    gAllocatedSignatureInfos.insert(signature);
  });
}

std::ostream& operator<<(std::ostream& os, const MethodInfo& method)
{
  const SignatureInfo* signature = method.mSignature;
  if (signature != nullptr && signature->mIsStatic) os << "static ";
  if (signature != nullptr && signature->mResult != nullptr) os << signature->mResult->GetCppName();
  os << " " << method.mName << "( ";
  if (signature != nullptr) {
    const char* separator = "";
    for (const TypeInfo* argument : signature->mArguments) {
      os << separator << (argument != nullptr ? argument->GetCppName() : std::string());
      separator = ", ";
    }
  }
  os << ");";
  return os;
}

}  // namespace sl
