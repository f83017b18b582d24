#pragma once
// The records of built-in and template types (scalars, strings,
// containers, pointers, smart pointers, pairs, enumerations, void), made from
// name patterns once per record slot under the create lock. A pattern may
// hold "%cpp0"/"%xml0" (native and XML name of the first nested record),
// "%cpp1"/"%xml1" (of the second) and "%s" (the argument).
//
// Safe from any thread; nothing here fails: a placeholder without its record
// stays as it is, a null pattern gives an empty name and a name is cut to
// 255 characters.
#include "presentation/CppTypeInfo.h"

#include <string>

namespace sl {

// In place: every occurrence of `search` in `subject` replaced by
// `replacement`, left to right, without rescanning inserted text. An empty
// `search` changes nothing.
void str_replace(const std::string& search, const std::string& replacement, std::string& subject);

// The pattern with the records' names put in, then the argument in place of
// "%s" (when an argument is given), cut to 255 characters. The argument is
// put in as plain text, so a '%' it brings along stays as it is.
std::string createTypeName(const TypeInfo* first, const TypeInfo* second, const char* pattern,
                           const char* argument);

// The slot's record; on the first call for the slot it is made from the
// patterns (scope, type name, XML name), the traits, the nested records that
// are given (first, then second) and the codec, and entered in
// sl::gAllocatedTypeInfos.
TypeInfo* createStaticTypeInfo(TypeInfo*& slot, const TypeInfo* first, const TypeInfo* second,
                               const char* scopePattern, const char* typePattern, const char* xmlPattern,
                               const char* argument, unsigned int traits, TypeInfo::SerializeFunction serialize,
                               TypeInfo::DeserializeFunction deserialize);

}  // namespace sl
