#pragma once
// The field names of the key/value store's entries that belong to the
// format rather than to an object: the class of the entry, its version,
// and the prefix that marks every such field. The server-stored and the
// distributed objects share them. Plain constants; any thread.
namespace application::service {

inline constexpr const char cType[] = "$type";
inline constexpr const char cVersion[] = "$version";
inline constexpr const char cPrivatePrefix[] = "$";
// A distributed object's JSON text and its owner's HomeState, by name.
inline constexpr const char cValue[] = "$value";
inline constexpr const char cState[] = "$home";

}  // namespace application::service
