#pragma once
// service::messaging::SlotFile: the XML text of a shared-property slot file
// and where each persistence level keeps its files.
//
// The file holds a declaration, a comment, the root "SharedPropertyMap" and
// one element per slot, named after the slot, with the format's name in
// "type", the text part (up to its first zero byte, escaped) in "text" and,
// when there is one, the binary part in Base64 with its CRC-16 in "binary".
// The writer escapes the characters "²" and "³" as "&sup2;" and "&sup3;",
// which no standard XML reader knows; our reader decodes them in the same
// left-to-right pass as the standard entities, so every text comes back
// byte for byte (and files of earlier versions, which escaped those bytes
// inside other characters too, read as they were meant). A slot whose name is no XML element name is not written
// (one error line), so that a single bad name cannot make the whole file
// unreadable.
//
// Pure functions of their arguments (the folder functions read the
// environment and the options); any thread.
#include "depreciated/messaging/SharedPropertyTypes.h"

#include "ErrorID.h"

#include <cstddef>
#include <string>

namespace service::messaging {

class SlotFile {
public:
  // The whole file for the slots, in name order.
  static std::string write(const SlotMap& slots);
  // The slot changes a file holds, in `changes` (emptied first): NoError;
  // hx_CouldNotOpenFile when the text does not parse or holds no element;
  // hx_WrongParameter without a top-level "SharedPropertyMap". Elements
  // without a name or a type are skipped; an unknown type reads as EMPTY
  // (a removal); of two elements of one name the later wins.
  static hx::ErrorID read(const char* text, std::size_t length, SlotMap& changes);

  // Whether `name` can stand as an element name (and so as a slot in a file).
  static bool isElementName(const std::string& name);
  // Whether `name` is one plain file-name component: not empty, not "." or
  // "..", without "/" and NUL.
  static bool isPlainFileName(const std::string& name);
  // The text with the escapes of the writer replaced by their bytes.
  static std::string unescape(const std::string& text);
};

// The format's name in files; "unknown" (logged) outside 0 to 4.
const char* formatTypeName(DataFormat::DataFormatTypes format);
// The format of a name in a file; EMPTY for any name not in the table.
DataFormat::DataFormatTypes formatOfTypeName(const std::string& name);
// The file of `name` at the level: USER under "$HOME/.tirem/" (the SHARED
// folder when HOME is not set), GLOBAL under "/etc/tirem/" (through the
// platform's folder root), SHARED and anything else under the option
// "sharedPropertyDir" (default: the application storage folder).
std::string getSharedPropertyMapFilename(const std::string& name, PersistenceOptions level);

}  // namespace service::messaging
