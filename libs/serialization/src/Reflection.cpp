#include "Reflection.h"

#include "log/FullLog.h"

namespace sl::detail {

void logSerializeUnknown() { HX_LOG(hx::LogError) << "serialize unknown data type!"; }

void logDeserializeUnknown() { HX_LOG(hx::LogError) << "deserialize unknown data type!"; }

void logCannotCreate(const TypeInfo* record)
{
  HX_LOG(hx::LogError) << "cannot make an object of type \""
                       << (record != nullptr ? record->GetCppName() : std::string("?"))
                       << "\" to read into, the pointer stays null!";
}

void logMissingArguments(const MethodInfo* method)
{
  HX_LOG(hx::LogError) << "call of \"" << method->mName << "\" without all its arguments, not called!";
}

void writeNullReference(Message& message, const TypeInfo* record)
{
  WriteReferenceScope reference(message, record != nullptr ? record->GetXmlName_c_str() : "",
                                cNullObjectName.c_str());
}

std::string typeNameFromPrettyFunction(const char* pretty)
{
  // GCC: "... typeNameSource() [with T = ns::Class]"; Clang: "[T = ns::Class]".
  const std::string text = pretty != nullptr ? pretty : "";
  static const std::string marker = "T = ";
  const std::string::size_type start = text.find(marker);
  if (start == std::string::npos) return text;
  std::string::size_type end = text.rfind(']');
  if (end == std::string::npos || end < start) end = text.size();
  return text.substr(start + marker.size(), end - start - marker.size());
}

}  // namespace sl::detail
