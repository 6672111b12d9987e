// Reading rule documents and rule options documents element by element: attribute texts and the
// trimmed texts of child elements, as the rule base reads them (white space is not preserved).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/XmlNode.h"

// The attribute's value; "" when the element has none.
std::string AttrText(XmlNode element, std::string_view name);
// The child elements of that name, in document order.
std::vector<XmlNode> ChildElements(XmlNode parent, std::string_view name);
XmlNode FirstChildElement(XmlNode parent, std::string_view name);
// The element's text, trimmed; "" for none.
std::string ElementText(XmlNode element);
// The text of the first child element of that name; "" when there is none.
std::string ChildText(XmlNode parent, std::string_view name);
