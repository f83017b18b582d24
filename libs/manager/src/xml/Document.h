#pragma once
// xml::Document: owner of one parsed or newly built XML document, the thin
// layer over RapidXML through which the program reads and writes its XML
// (message bodies, session logs, update descriptions, property files).
// Nodes, attributes and pool texts live in the document's memory pool until
// the document is emptied, parsed anew or destroyed; handles into it
// (xml::Node, xml::Attribute) own nothing.
//
// One RapidXML document with its embedded 64 KiB pool is made on first use
// and then only cleared, so that reusing a Document (pooled messages) does
// not allocate that pool again each time.
//
// Parsing is bounded: a text nested deeper than kMaxNestingDepth elements is
// refused as a parse error before the recursive parser sees it, so a peer's
// text cannot overflow the stack.
//
// No locks: a document and its handles are used by one thread at a time.
#include "xml/Attribute.h"
#include "xml/Node.h"
#include "xml/NodeType.h"
#include "xml/RapidXmlFwd.h"

#include <cstddef>
#include <iosfwd>
#include <memory>

namespace xml {

class Document {
public:
  // Far above the deepest document the program writes itself.
  static constexpr int kMaxNestingDepth = 1000;

  // Results of parse, loadFile and saveFile.
  static constexpr int kOk = 0;
  static constexpr int kParseError = 1;    // also: saveFile without a document
  static constexpr int kOpenError = 2;     // the file could not be opened
  static constexpr int kWriteError = 3;    // saveFile: writing or closing failed

  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The document node (null while there is no document); its first child
  // is the root element.
  Node node() const { return mDocument; }
  bool hasDocument() const { return !mDocument.isNull(); }

  // Releases the current content and starts an empty document without any
  // node, to be built from nothing.
  void emptyDocument();
  // Parses a copy of exactly `length` characters of `text` (zero-terminated
  // by the document; the parser stops at an earlier zero). 0 on success; 1
  // on a parse error, a too deeply nested text or a null text, and then
  // there is no document.
  int parse(const char* text, std::size_t length);
  // As parse, in place: the writable zero-terminated `text` is changed by
  // the parser and must outlive the document.
  int parseWithoutCopy(char* text);
  // 2 when the file cannot be opened (no document then); otherwise parses
  // the file's text up to its first zero byte and returns parse's result.
  int loadFile(const char* path);
  // 1 without a document, 2 when the file cannot be opened for writing, 3
  // when writing or closing it failed, 0 on success. Prints as Node::print.
  int saveFile(const char* path, bool indent) const;

  // An unlinked node (attribute) with copies of the given texts (each only
  // when given) in the pool; a type above 7 makes an element. Null without
  // a document.
  Node allocateNode(NodeType type, const char* name = nullptr, const char* value = nullptr);
  // As allocateNode, pointing at the caller's texts, which must outlive the document.
  Node allocateNodeWithoutCopy(NodeType type, const char* name = nullptr, const char* value = nullptr);
  Attribute allocateAttribute(const char* name, const char* value);
  Attribute allocateAttributeWithoutCopy(const char* name, const char* value);
  // A block of `length` characters of the pool, filled from `text` when
  // given; a length of 0 means the text's length plus its zero. Null
  // without a document, or for no text and a length of 0.
  char* alloc(const char* text, std::size_t length);

  // Prints the document node (see Node::print).
  void print(std::ostream& os, bool indent) const { mDocument.print(os, indent); }

  // Whether `text` (up to `length` characters or its first zero) nests
  // elements deeper than `limit`. The scan is coarse but never counts less
  // deeply than the parser would recurse.
  static bool nestsDeeperThan(const char* text, std::size_t length, int limit);

private:
  void release();
  int parseBuffer(char* text, std::size_t length);
  rapidxml::xml_document<char>& storage();

  Node mDocument;
  char* mBuffer = nullptr;  // our own copy of the parsed text, or null
  std::unique_ptr<rapidxml::xml_document<char>> mStorage;
};

}  // namespace xml
