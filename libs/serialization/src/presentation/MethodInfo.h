#pragma once
// sl::MethodInfo: the record of one remotely callable method: its name
// without class qualification, its signature, the bytes of its
// member-function pointer (by which senders name it), its kind and its
// transport properties. The member-function binding sl::RpcCall
// (Reflection.h) implements the two call operations. Made while its class
// record is built, read-only afterwards, kept until process end in
// sl::gAllocatedMethods.
#include "delegate/SmartPtr.h"
#include "presentation/TransportProperties.h"

#include <iosfwd>
#include <string>

namespace sl {

struct ArgContainer;
class IExternizable;
class Message;
class SignatureInfo;
class TypeInfo;

// Method kinds; 32 may be added to any of them.
enum MethodAttributes : int {
  METHOD_EVENT = 1,
  METHOD_REQUEST = 2,
  METHOD_RESPONSE = 4,
  METHOD_BROADCAST = 8,
  METHOD_PRIVATE = 16,
  METHOD_ANY_THREAD = 32,
};

class MethodInfo {
public:
  // The name after its last ':'; the first `length` bytes (at most 16,
  // none for a null address or a length below 1) of the member-function
  // pointer, zeros after them. Made with new: it registers itself in
  // sl::gAllocatedMethods, which owns it from then on.
  MethodInfo(const std::string& name, int attributes, const SignatureInfo* signature,
             const unsigned char* memberAddress, int length, PriorityLevel priority);
  MethodInfo(const MethodInfo&) = delete;
  MethodInfo& operator=(const MethodInfo&) = delete;
  virtual ~MethodInfo();

  // Decodes the arguments from the message and calls the method on the target.
  virtual void Invoke(IExternizable* target, Message& message) const = 0;
  // Calls the method on the target with the arguments the container points at.
  virtual void rawInvoke(IExternizable* target, const ArgContainer& args) const = 0;

  // Method comments are always empty.
  void AddComment(const char*) {}

  // The signature of `records` (result first, then count - 1 arguments),
  // made once per cache slot under the create lock.
  static SignatureInfo* GetSignature(SignatureInfo** slot, const TypeInfo** records, unsigned int count,
                                     bool isStatic);

  std::string mName;
  const SignatureInfo* mSignature;
  unsigned char mMemberAddress[16];
  int mAttributes;
  SmartPtr<TransportProperties> mTransportProperties;
};

// "static " for a static signature, the result's native name, " ", the
// name, "( ", the argument types' native names joined by ", ", ");".
std::ostream& operator<<(std::ostream& os, const MethodInfo& method);

}  // namespace sl
