#pragma once
// xml::Node: a cheap handle of one node inside an xml::Document (the
// document node itself, an element, a text, ...). Copying a handle copies a
// pointer; handles own nothing and are valid as long as their document holds
// the node. A handle may be null: every operation on a null handle is
// harmless and gives a null handle, 0, false or an empty text (name and
// value give null). Used by one thread at a time, like its document.
#include "xml/Attribute.h"
#include "xml/NodeType.h"
#include "xml/RapidXmlFwd.h"

#include <cstddef>
#include <iosfwd>
#include <string>

namespace xml {

class Node {
public:
  Node() = default;
  explicit Node(rapidxml::xml_node<char>* node) : mNode(node) {}

  bool isNull() const { return mNode == nullptr; }
  explicit operator bool() const { return mNode != nullptr; }
  rapidxml::xml_node<char>* get() const { return mNode; }

  // Null for a null handle, otherwise the text (empty when there is none,
  // as for the name of a text node).
  const char* name() const;
  const char* value() const;
  // Points the value at `text`, which is not copied: take a text of the
  // document's pool (xml::conv, Document::alloc) when the document must own
  // it. Nothing for a null handle or a null text.
  void setValue(const char* text);
  NodeType type() const;

  // The next sibling (the first child) whose name equals `name` exactly, or
  // simply the next sibling (the first child) without a name.
  Node next(const char* name = nullptr) const;
  Node child(const char* name = nullptr) const;
  // Direct children of every kind (an element's text is a data child).
  std::size_t childrenCount() const;
  bool hasChildren() const;
  // Null at the document node.
  Node parent() const;

  // Link an unlinked node (attribute) as the last or first child (attribute)
  // and return this handle. When either handle is null, or the given one is
  // already linked, is a document or would become its own ancestor, nothing
  // is done and the result is null.
  Node append(Node node);
  Node prepend(Node node);
  Node append(Attribute attribute);
  Node prepend(Attribute attribute);
  // The first attribute with exactly that name, or the first at all.
  Attribute attribute(const char* name = nullptr) const;

  // The node and everything below it as RapidXML prints it: with one tab a
  // level and a line break after each element when `indent`, else on one
  // line. A null handle prints "[No/Invalid XML Document]".
  void print(std::ostream& os, bool indent) const;
  // The same, appended to `out`.
  void print(std::string& out, bool indent) const;

  // The value; empty for a null handle.
  std::string asString() const;
  // The value as xml::conv reads it; 0 (false) when it is no number (bool).
  double asDouble() const;
  bool asBool() const;

  // Follows a path of child names separated by "/": each step goes to the
  // first child of exactly that name (an empty step to the first nameless,
  // that is text, child). A null path gives this node; a missing step, null.
  Node locate(const char* path) const;

  bool operator==(const Node&) const = default;

private:
  rapidxml::xml_node<char>* mNode = nullptr;
};

// Prints like print(os, true).
std::ostream& operator<<(std::ostream& os, const Node& node);

}  // namespace xml
