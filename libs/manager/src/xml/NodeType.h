#pragma once
// xml::NodeType: the node kinds of RapidXML under their own names, plus
// NODE_NONE for a null handle or a kind the parser does not have.
namespace xml {

enum NodeType {
  NODE_DOCUMENT = 0,
  NODE_ELEMENT = 1,
  NODE_DATA = 2,
  NODE_CDATA = 3,
  NODE_COMMENT = 4,
  NODE_DECLARATION = 5,
  NODE_DOCTYPE = 6,
  NODE_PI = 7,
  NODE_NONE = 8,
};

// From RapidXML's node_type: 0 to 7 keep their value, anything else is NODE_NONE.
NodeType convNodeType(int rapidXmlType);
// To RapidXML's node_type: 0 to 7 keep their value, anything else is the
// element type.
int convNodeType(NodeType type);

}  // namespace xml
