#include "xml/Node.h"

#include "xml/Conv.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

  // The printer's runs of text (names, attribute values, element texts):
  // copied a run at a time instead of a character at a time, which is where
  // printing a message spent most of its time. The output is the printer's
  // own, character for character.
  void copy(const char* begin, const char* end)
  {
    const std::size_t n = static_cast<std::size_t>(end - begin);
    if (n == 0) return;
    room(n);
    std::memcpy(mState->at, begin, n);
    mState->at += n;
  }

  void copyExpanded(const char* begin, const char* end, char noexpand)
  {
    // The longest reference is six characters.
    room(static_cast<std::size_t>(end - begin) * 6);
    char* at = mState->at;
    while (begin != end) {
      const char* run = begin;
      begin = plainRunEnd(begin, end);
      std::memcpy(at, run, static_cast<std::size_t>(begin - run));
      at += begin - run;
      if (begin == end) break;
      const char c = *begin++;
      const char* reference = nullptr;
      std::size_t length = 0;
      if (c != noexpand) {
        switch (c) {
        case '<': reference = "&lt;", length = 4; break;
        case '>': reference = "&gt;", length = 4; break;
        case '\'': reference = "&apos;", length = 6; break;
        case '"': reference = "&quot;", length = 6; break;
        default: reference = "&amp;", length = 5; break;
        }
      }
      if (reference) {
        std::memcpy(at, reference, length);
        at += length;
      } else {
        *at++ = c;
      }
    }
    mState->at = at;
  }

private:
  static bool expands(char c) { return c == '<' || c == '>' || c == '&' || c == '"' || c == '\''; }

  // The first character from `begin` on that the printer replaces by a
  // reference (or `end`); message texts are long runs without one, so they
  // are scanned sixteen bytes at a time.
  static const char* plainRunEnd(const char* begin, const char* end)
  {
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i gt = _mm_set1_epi8('>');
    const __m128i amp = _mm_set1_epi8('&');
    const __m128i quot = _mm_set1_epi8('"');
    const __m128i apos = _mm_set1_epi8('\'');
    while (end - begin >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
      const __m128i hit = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, gt)), _mm_cmpeq_epi8(v, amp)),
          _mm_or_si128(_mm_cmpeq_epi8(v, quot), _mm_cmpeq_epi8(v, apos)));
      const int mask = _mm_movemask_epi8(hit);
      if (mask != 0) return begin + __builtin_ctz(static_cast<unsigned>(mask));
      begin += 16;
    }
#endif
    while (begin != end && !expands(*begin)) ++begin;
    return begin;
  }

  void room(std::size_t n)
  {
    if (static_cast<std::size_t>(mState->end - mState->at) < n) grow(*mState, n);
  }

  // Out of line, so that the store above stays small enough to be inlined.
  [[gnu::noinline]] static void grow(State& state, std::size_t atLeast = 1)
  {
    const std::size_t used = static_cast<std::size_t>(state.at - state.out->data());
    state.out->resize(std::max(used * 2, used + atLeast));
    state.at = state.out->data() + used;
    state.end = state.out->data() + state.out->size();
  }

  State* mState;
};

}  // namespace
}  // namespace xml

namespace rapidxml::internal {

template <>
inline xml::StringSink copy_chars<xml::StringSink, char>(const char* begin, const char* end, xml::StringSink out)
{
  out.copy(begin, end);
  return out;
}

template <>
inline xml::StringSink copy_and_expand_chars<xml::StringSink, char>(const char* begin, const char* end, char noexpand,
                                                                    xml::StringSink out)
{
  out.copyExpanded(begin, end, noexpand);
  return out;
}

}  // namespace rapidxml::internal

namespace xml {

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
