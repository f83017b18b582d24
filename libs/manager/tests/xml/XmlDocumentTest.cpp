#include "xml/Document.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using xml::Document;
using xml::Node;

int parse(Document& doc, const std::string& text) { return doc.parse(text.data(), text.size()); }

std::string printed(const Node& node, bool indent = true)
{
  std::ostringstream os;
  node.print(os, indent);
  return os.str();
}

std::string nested(int depth)
{
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

TEST(XmlDocument, ParsesElementsWithTheirTextsAsDataChildren)
{
  Document doc;
  ASSERT_EQ(parse(doc, "<a><b>x</b></a>"), 0);
  const Node a = doc.node().child();
  EXPECT_STREQ(a.name(), "a");
  const Node b = a.locate("b");
  EXPECT_STREQ(b.name(), "b");
  EXPECT_STREQ(b.value(), "x");
  EXPECT_EQ(b.childrenCount(), 1u);
  EXPECT_EQ(b.child().type(), xml::NODE_DATA);
  EXPECT_STREQ(b.child().name(), "");
  EXPECT_EQ(b.parent(), a);
  EXPECT_EQ(doc.node().type(), xml::NODE_DOCUMENT);
  EXPECT_TRUE(doc.node().parent().isNull());
}

TEST(XmlDocument, AClosingTagOfAnotherNameLeavesNoDocument)
{
  Document doc;
  ASSERT_EQ(parse(doc, "<a>x</a>"), 0);
  EXPECT_EQ(parse(doc, "<a><b>x</c></a>"), 1);
  EXPECT_FALSE(doc.hasDocument());
  EXPECT_EQ(printed(doc.node()), "[No/Invalid XML Document]");
  std::ostringstream os;
  os << doc.node();
  EXPECT_EQ(os.str(), "[No/Invalid XML Document]");
  EXPECT_EQ(doc.saveFile((norvale::testing::testFolder() + "/x.xml").c_str(), true), 1);
}

TEST(XmlDocument, SkipsDeclarationsCommentsAndTranslatesReferences)
{
  Document doc;
  ASSERT_EQ(parse(doc, "<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a ANY>]><!-- <b> --><a v=\"&lt;&#65;\">  t&amp;</a>"), 0);
  EXPECT_EQ(doc.node().childrenCount(), 1u);
  const Node a = doc.node().child("a");
  EXPECT_STREQ(a.attribute("v").value(), "<A");
  EXPECT_STREQ(a.value(), "  t&");
}

TEST(XmlDocument, CopiesOnlyTheGivenLengthAndStopsAtAZero)
{
  Document doc;
  const char text[] = "<a>1</a><b/>";
  ASSERT_EQ(doc.parse(text, 8), 0);
  EXPECT_TRUE(doc.node().child("b").isNull());
  const char withZero[] = "<a>1</a>\0<garbage";
  ASSERT_EQ(doc.parse(withZero, sizeof withZero - 1), 0);
  EXPECT_EQ(doc.node().childrenCount(), 1u);
  EXPECT_EQ(doc.parse(nullptr, 3), 1);
}

TEST(XmlDocument, ParsesInPlaceWithoutACopy)
{
  Document doc;
  char text[] = "<a x='1'>v</a>";
  ASSERT_EQ(doc.parseWithoutCopy(text), 0);
  const Node a = doc.node().child();
  EXPECT_GE(a.value(), text);
  EXPECT_LT(a.value(), text + sizeof text);
  EXPECT_STREQ(a.value(), "v");
  char bad[] = "<a></b>";
  EXPECT_EQ(doc.parseWithoutCopy(bad), 1);
  EXPECT_FALSE(doc.hasDocument());
}

TEST(XmlDocument, RefusesNestingBeyondTheLimitBeforeParsing)
{
  Document doc;
  EXPECT_EQ(parse(doc, nested(Document::kMaxNestingDepth)), 0);
  EXPECT_EQ(parse(doc, nested(Document::kMaxNestingDepth + 1)), 1);
  EXPECT_FALSE(doc.hasDocument());
  // A peer's text deep enough to overflow the parser's recursion.
  EXPECT_EQ(parse(doc, nested(60000)), 1);
  std::string unclosed(200000, '<');
  EXPECT_EQ(parse(doc, "<" + std::string(100000, 'a') + unclosed), 1);
}

TEST(XmlDocument, CountsOnlyWhatOpensALevel)
{
  const int limit = 3;
  struct Case {
    const char* text;
    bool deeper;
  } cases[] = {
      {"<a><b><c></c></b></a>", false},
      {"<a><b><c><d/></c></b></a>", false},
      {"<a><b><c><d></d></c></b></a>", true},
      {"<a><b><c></c><c></c><c></c></b></a>", false},
      {"<a><!-- <b><c><d> --><b/></a>", false},
      {"<a><![CDATA[<b><c><d>]]></a>", false},
      {"<a x='>' y=\"/>\"><b><c><d></d></c></b></a>", true},
      {"<a x='/'><b><c>", false},
      {"<?pi <b><c><d>?><a/>", false},
      {"<a><b><c><d", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Document::nestsDeeperThan(c.text, std::strlen(c.text), limit), c.deeper) << c.text;
}

// Long texts are counted in blocks of bytes; one '<' missed in any block
// would let a text one level too deep through.
TEST(XmlDocument, CountsEveryOpeningOfALongText)
{
  for (const int limit : {20, 1000, 5000}) {
    for (const std::string& lead : {std::string(), std::string(" "), std::string(7, ' ')}) {
      std::string atLimit = lead;
      for (int i = 0; i < limit; ++i) atLimit += "<a>";
      const std::string deeper = atLimit + "<a>";
      SCOPED_TRACE(testing::Message() << limit << " after " << lead.size());
      EXPECT_FALSE(Document::nestsDeeperThan(atLimit.c_str(), atLimit.size(), limit));
      EXPECT_TRUE(Document::nestsDeeperThan(deeper.c_str(), deeper.size(), limit));
    }
  }
}

TEST(XmlDocument, LoadsAndSavesFiles)
{
  const std::string folder = norvale::testing::testFolder();
  Document doc;
  EXPECT_EQ(doc.loadFile((folder + "/missing.xml").c_str()), 2);
  EXPECT_FALSE(doc.hasDocument());
  EXPECT_EQ(doc.saveFile((folder + "/x.xml").c_str(), true), 1);

  const std::string big(5000, 'z');  // more than a few reading pieces
  ASSERT_EQ(parse(doc, "<a><b q=\"&quot;\">" + big + "</b></a>"), 0);
  EXPECT_EQ(doc.saveFile((folder + "/x.xml").c_str(), false), 0);
  std::ifstream in(folder + "/x.xml");
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, "<a><b q='\"'>" + big + "</b></a>");

  Document loaded;
  ASSERT_EQ(loaded.loadFile((folder + "/x.xml").c_str()), 0);
  EXPECT_EQ(loaded.node().locate("a/b").asString(), big);

  EXPECT_EQ(doc.saveFile((folder + "/no/such/folder.xml").c_str(), true), 2);
  EXPECT_EQ(doc.saveFile("/dev/full", true), 3);

  std::ofstream(folder + "/bad.xml") << "<a><b></a>";
  EXPECT_EQ(loaded.loadFile((folder + "/bad.xml").c_str()), 1);
  EXPECT_FALSE(loaded.hasDocument());
}

TEST(XmlDocument, LocatesPathsOfChildNames)
{
  Document doc;
  ASSERT_EQ(parse(doc, "<a><b><c>t</c></b><b><d/></b></a>"), 0);
  const Node top = doc.node();
  EXPECT_EQ(top.locate(nullptr), top);
  EXPECT_STREQ(top.locate("a/b/c").value(), "t");
  EXPECT_TRUE(top.locate("a//b/c").isNull());  // a nameless step finds no element
  EXPECT_TRUE(top.locate("a/b/d").isNull());     // only the first b is followed
  EXPECT_TRUE(top.locate("/a").isNull());
  EXPECT_EQ(top.locate("a/b/c/").type(), xml::NODE_DATA);
  EXPECT_STREQ(top.locate("a/b/c/").value(), "t");
  EXPECT_TRUE(top.locate("a/bb").isNull());
  EXPECT_TRUE(top.locate("a/B").isNull());
  EXPECT_TRUE(Node().locate("a").isNull());
  EXPECT_TRUE(Node().locate(nullptr).isNull());
}

TEST(XmlDocument, FindsSiblingsAndAttributesByExactName)
{
  Document doc;
  ASSERT_EQ(parse(doc, "<a><b i='1'/><c/><b i='3'/><bb/></a>"), 0);
  const Node first = doc.node().child().child("b");
  EXPECT_STREQ(first.next("b").attribute("i").value(), "3");
  EXPECT_STREQ(first.next().name(), "c");
  EXPECT_TRUE(first.next("b").next("b").isNull());
  EXPECT_TRUE(first.next("B").isNull());
  EXPECT_TRUE(doc.node().next().isNull());

  ASSERT_EQ(parse(doc, "<a x='1' y='2' x='3'/>"), 0);
  const Node a = doc.node().child();
  EXPECT_STREQ(a.attribute().name(), "x");
  EXPECT_STREQ(a.attribute().next("x").value(), "3");
  EXPECT_STREQ(a.attribute().next().name(), "y");
  EXPECT_TRUE(a.attribute("z").isNull());
  EXPECT_STREQ(a.attribute("z").defValue("d"), "d");
  EXPECT_STREQ(a.attribute("y").defValue("d"), "2");
}

TEST(XmlDocument, BuildsAndPrintsDocuments)
{
  Document doc;
  EXPECT_TRUE(doc.allocateNode(xml::NODE_ELEMENT, "a").isNull());
  EXPECT_EQ(doc.alloc("x", 0), nullptr);
  doc.emptyDocument();
  ASSERT_TRUE(doc.hasDocument());
  EXPECT_EQ(doc.node().childrenCount(), 0u);

  std::string name = "Msg";
  Node msg = doc.allocateNode(xml::NODE_ELEMENT, name.c_str());
  name = "changed";  // the node holds a copy
  ASSERT_FALSE(doc.node().append(msg).isNull());
  Node val = doc.allocateNodeWithoutCopy(static_cast<xml::NodeType>(42), "Val");
  EXPECT_EQ(val.type(), xml::NODE_ELEMENT);
  val.append(doc.allocateAttribute("type", "xs:string"));
  val.prepend(doc.allocateAttributeWithoutCopy("first", "1"));
  msg.append(val);
  Node text = doc.allocateNode(xml::NODE_ELEMENT, "Txt");
  text.setValue(doc.alloc("a\"<b", 0));
  msg.prepend(text);
  EXPECT_EQ(printed(doc.node()), "<Msg>\n\t<Txt>a&quot;&lt;b</Txt>\n\t<Val first=\"1\" type=\"xs:string\"/>\n</Msg>\n\n");
  EXPECT_EQ(printed(msg, false), "<Msg><Txt>a&quot;&lt;b</Txt><Val first=\"1\" type=\"xs:string\"/></Msg>");

  // A block longer than the text keeps the text; a shorter one a cut copy.
  char* block = doc.alloc("ab", 8);
  EXPECT_STREQ(block, "ab");
  EXPECT_EQ(std::memcmp(doc.alloc("abcdef", 3), "abc", 3), 0);
  EXPECT_NE(doc.alloc(nullptr, 4), nullptr);
  EXPECT_EQ(doc.alloc(nullptr, 0), nullptr);

  doc.emptyDocument();
  EXPECT_EQ(doc.node().childrenCount(), 0u);
}

// Printing into a string copies runs of text at a time; its output must be
// the stream printer's, character for character, wherever a character that
// becomes a reference stands in a run and however long the run is.
TEST(XmlDocument, PrintsIntoAStringWhatTheStreamPrints)
{
  const std::string sixteen = "0123456789abcdef";
  const std::string cases[] = {
      "",
      "plain",
      sixteen,
      sixteen + "x",
      "<" + sixteen,
      sixteen.substr(0, 15) + "&" + sixteen,
      sixteen + ">" + sixteen + "'",
      "a\"b'c",
      "'only apostrophes'",
      "<>&'\"<>&'\"<>&'\"<>&'\"",
      std::string(100000, '&'),
      std::string(40000, 'q') + "\"" + std::string(40000, '<'),
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    Document doc;
    doc.emptyDocument();
    Node msg = doc.allocateNode(xml::NODE_ELEMENT, "Msg");
    doc.node().append(msg);
    Node val = doc.allocateNode(xml::NODE_ELEMENT, "Val");
    val.append(doc.allocateAttributeWithoutCopy("val", text.c_str()));
    val.setValue(text.c_str());
    msg.append(val);
    for (const bool indent : {true, false}) {
      std::string out = "kept ";
      msg.print(out, indent);
      EXPECT_EQ(out, "kept " + printed(msg, indent));
    }
  }

  Document doc;
  doc.emptyDocument();
  Node msg = doc.allocateNode(xml::NODE_ELEMENT, "Msg");
  msg.append(doc.allocateAttributeWithoutCopy("a", "x<'&>y"));
  msg.append(doc.allocateAttributeWithoutCopy("b", "\"'"));
  msg.setValue("t<'\"&>");
  std::string out;
  msg.print(out, false);
  EXPECT_EQ(out, "<Msg a=\"x&lt;'&amp;&gt;y\" b='\"&apos;'>t&lt;&apos;&quot;&amp;&gt;</Msg>");
}

TEST(XmlDocument, RefusesLinksThatWouldBreakTheTree)
{
  Document doc;
  doc.emptyDocument();
  Node a = doc.allocateNode(xml::NODE_ELEMENT, "a");
  Node b = doc.allocateNode(xml::NODE_ELEMENT, "b");
  ASSERT_FALSE(a.append(b).isNull());
  EXPECT_TRUE(b.append(a).isNull());         // a would be its own ancestor
  EXPECT_TRUE(a.append(a).isNull());
  EXPECT_TRUE(doc.node().append(b).isNull());  // already linked
  EXPECT_TRUE(a.append(doc.node()).isNull());
  EXPECT_TRUE(a.append(Node()).isNull());
  xml::Attribute x = doc.allocateAttribute("x", "1");
  ASSERT_FALSE(a.append(x).isNull());
  EXPECT_TRUE(b.prepend(x).isNull());
  EXPECT_TRUE(doc.allocateNode(xml::NODE_ELEMENT, "c").next().isNull());  // unlinked
  EXPECT_TRUE(doc.allocateAttribute("y", "2").next().isNull());
  EXPECT_EQ(a.childrenCount(), 1u);
}

TEST(XmlDocument, NullHandlesAreHarmless)
{
  Node node;
  xml::Attribute attribute;
  EXPECT_EQ(node.name(), nullptr);
  EXPECT_EQ(node.value(), nullptr);
  node.setValue("x");
  EXPECT_EQ(node.type(), xml::NODE_NONE);
  EXPECT_TRUE(node.next().isNull());
  EXPECT_TRUE(node.next("a").isNull());
  EXPECT_TRUE(node.child().isNull());
  EXPECT_TRUE(node.child("a").isNull());
  EXPECT_EQ(node.childrenCount(), 0u);
  EXPECT_FALSE(node.hasChildren());
  EXPECT_TRUE(node.parent().isNull());
  EXPECT_TRUE(node.append(Node()).isNull());
  EXPECT_TRUE(node.prepend(attribute).isNull());
  EXPECT_TRUE(node.attribute().isNull());
  EXPECT_EQ(node.asString(), "");
  EXPECT_EQ(node.asDouble(), 0.0);
  EXPECT_FALSE(node.asBool());
  EXPECT_EQ(printed(node, false), "[No/Invalid XML Document]");
  std::string out = "x";
  node.print(out, true);
  EXPECT_EQ(out, "x[No/Invalid XML Document]");
  EXPECT_EQ(attribute.name(), nullptr);
  EXPECT_EQ(attribute.value(), nullptr);
  EXPECT_TRUE(attribute.next().isNull());
  EXPECT_TRUE(attribute.next("a").isNull());
}

TEST(XmlDocument, ConvertsNodeTypesBothWays)
{
  for (int t = 0; t <= 7; ++t) {
    EXPECT_EQ(xml::convNodeType(t), static_cast<xml::NodeType>(t));
    EXPECT_EQ(xml::convNodeType(static_cast<xml::NodeType>(t)), t);
  }
  EXPECT_EQ(xml::convNodeType(8), xml::NODE_NONE);
  EXPECT_EQ(xml::convNodeType(-1), xml::NODE_NONE);
  EXPECT_EQ(xml::convNodeType(xml::NODE_NONE), 1);
  EXPECT_EQ(xml::convNodeType(static_cast<xml::NodeType>(99)), 1);
}

}  // namespace
