#include "xml/NodeType.h"

namespace xml {

NodeType convNodeType(int rapidXmlType)
{
  return rapidXmlType >= NODE_DOCUMENT && rapidXmlType <= NODE_PI ? static_cast<NodeType>(rapidXmlType) : NODE_NONE;
}

int convNodeType(NodeType type)
{
  return type >= NODE_DOCUMENT && type <= NODE_PI ? static_cast<int>(type) : static_cast<int>(NODE_ELEMENT);
}

}  // namespace xml
