#pragma once
// Forward declarations of the RapidXML types the wrapper's handles point to,
// so that its headers need not include the parser.
namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_attribute;
template <class Ch>
class xml_document;
}  // namespace rapidxml
