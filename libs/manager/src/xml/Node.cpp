#include "xml/Node.h"

#include "xml/Conv.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

namespace xml {
namespace {

using RNode = rapidxml::xml_node<char>;

const char* const kNoDocument = "[No/Invalid XML Document]";

bool sameName(const RNode* node, const char* name, std::size_t length)
{
  return node->name_size() == length && std::memcmp(node->name(), name, length) == 0;
}

// The first node from `node` on (following sibling links) named exactly so.
RNode* firstNamed(RNode* node, const char* name, std::size_t length)
{
  while (node && !sameName(node, name, length))
    node = node->next_sibling();
  return node;
}

bool isAncestorOrSelf(const RNode* candidate, const RNode* node)
{
  for (; node; node = node->parent())
    if (node == candidate) return true;
  return false;
}

bool linkable(RNode* parent, RNode* child)
{
  return parent && child && !child->parent() && child->type() != rapidxml::node_document &&
         !isAncestorOrSelf(child, parent);
}

int printFlags(bool indent) { return indent ? 0 : rapidxml::print_no_indenting; }

// The printer's output into a string: it writes one character at a time,
// so each write is a store behind one bound check (a back inserter pays a
// string append per character). The copies of the iterator the printer
// makes share one state; finish() cuts the string to what was written.
class StringSink {
public:
  struct State {
    std::string* out;
    char* at;
    char* end;
  };

  explicit StringSink(State* state) : mState(state) {}
  StringSink& operator*() { return *this; }
  StringSink& operator++() { return *this; }
  StringSink operator++(int) { return *this; }
  StringSink& operator=(char c)
  {
    if (mState->at == mState->end) grow(*mState);
    *mState->at++ = c;
    return *this;
  }

  static State start(std::string& out)
  {
    State state{&out, nullptr, nullptr};
    const std::size_t used = out.size();
    out.resize(std::max(out.capacity(), used + 64));
    state.at = out.data() + used;
    state.end = out.data() + out.size();
    return state;
  }

  static void finish(State& state) { state.out->resize(static_cast<std::size_t>(state.at - state.out->data())); }

private:
  // Out of line, so that the store above stays small enough to be inlined.
  [[gnu::noinline]] static void grow(State& state)
  {
    const std::size_t used = static_cast<std::size_t>(state.at - state.out->data());
    state.out->resize(used * 2);
    state.at = state.out->data() + used;
    state.end = state.out->data() + state.out->size();
  }

  State* mState;
};

}  // namespace

const char* Node::name() const { return mNode ? mNode->name() : nullptr; }

const char* Node::value() const { return mNode ? mNode->value() : nullptr; }

void Node::setValue(const char* text)
{
  // Measured with strlen: the parser's own measure walks byte by byte,
  // and a scalar array's text runs to many kilobytes.
  if (mNode && text) mNode->value(text, std::strlen(text));
}

NodeType Node::type() const { return mNode ? convNodeType(static_cast<int>(mNode->type())) : NODE_NONE; }

Node Node::next(const char* name) const
{
  // The document node and unlinked nodes have no sibling link at all.
  if (!mNode || !mNode->parent()) return Node();
  RNode* sibling = mNode->next_sibling();
  return Node(name ? firstNamed(sibling, name, std::strlen(name)) : sibling);
}

Node Node::child(const char* name) const
{
  if (!mNode) return Node();
  RNode* first = mNode->first_node();
  return Node(name ? firstNamed(first, name, std::strlen(name)) : first);
}

std::size_t Node::childrenCount() const
{
  std::size_t count = 0;
  for (RNode* c = mNode ? mNode->first_node() : nullptr; c; c = c->next_sibling())
    ++count;
  return count;
}

bool Node::hasChildren() const { return mNode && mNode->first_node(); }

Node Node::parent() const { return mNode ? Node(mNode->parent()) : Node(); }

Node Node::append(Node node)
{
  if (!linkable(mNode, node.mNode)) return Node();
  mNode->append_node(node.mNode);
  return *this;
}

Node Node::prepend(Node node)
{
  if (!linkable(mNode, node.mNode)) return Node();
  mNode->prepend_node(node.mNode);
  return *this;
}

Node Node::append(Attribute attribute)
{
  if (!mNode || !attribute.get() || attribute.get()->parent()) return Node();
  mNode->append_attribute(attribute.get());
  return *this;
}

Node Node::prepend(Attribute attribute)
{
  if (!mNode || !attribute.get() || attribute.get()->parent()) return Node();
  mNode->prepend_attribute(attribute.get());
  return *this;
}

Attribute Node::attribute(const char* name) const
{
  return mNode ? Attribute(mNode->first_attribute(name)) : Attribute();
}

void Node::print(std::ostream& os, bool indent) const
{
  if (!mNode) {
    os << kNoDocument;
    return;
  }
  rapidxml::print(std::ostreambuf_iterator<char>(os), *mNode, printFlags(indent));
}

void Node::print(std::string& out, bool indent) const
{
  if (!mNode) {
    out += kNoDocument;
    return;
  }
  StringSink::State state = StringSink::start(out);
  rapidxml::print(StringSink(&state), *mNode, printFlags(indent));
  StringSink::finish(state);
}

std::string Node::asString() const { return mNode ? std::string(mNode->value(), mNode->value_size()) : std::string(); }

double Node::asDouble() const
{
  double value = 0;
  if (!conv(this->value(), value)) return 0;
  return value;
}

bool Node::asBool() const
{
  bool value = false;
  conv(this->value(), value);
  return value;
}

Node Node::locate(const char* path) const
{
  if (!path) return *this;
  RNode* at = mNode;
  const char* step = path;
  while (at) {
    const char* slash = std::strchr(step, '/');
    const std::size_t length = slash ? static_cast<std::size_t>(slash - step) : std::strlen(step);
    at = firstNamed(at->first_node(), step, length);
    if (!slash) break;
    step = slash + 1;
  }
  return Node(at);
}

std::ostream& operator<<(std::ostream& os, const Node& node)
{
  node.print(os, true);
  return os;
}

}  // namespace xml
