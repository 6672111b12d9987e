// Element-by-element reading of rule documents.
#include "checking/RuleXml.h"

#include "platform/AsciiCase.h"

std::string AttrText(XmlNode element, std::string_view name)
{
    // An absent attribute and an empty one both give "", so callers cannot tell them apart.
    return GetAttr(element, name).value_or(std::string());
}

std::vector<XmlNode> ChildElements(XmlNode parent, std::string_view name)
{
    std::vector<XmlNode> children;
    // Only direct children are visited. Text, comments and deeper elements are skipped, and the
    // name must match exactly.
    for (XmlNode child = FirstChild(parent); child; child = NextSibling(child))
        if (Type(child) == XmlNodeType::Element && Name(child) == name)
            children.push_back(child);
    return children;
}

XmlNode FirstChildElement(XmlNode parent, std::string_view name)
{
    for (XmlNode child = FirstChild(parent); child; child = NextSibling(child))
        if (Type(child) == XmlNodeType::Element && Name(child) == name)
            return child;
    return {};
}

std::string ElementText(XmlNode element)
{
    // A null node gives "". Only leading and trailing ASCII white space is trimmed; inner white
    // space stays.
    return element ? std::string(TrimAsciiWhiteSpace(TextContent(element))) : std::string();
}

std::string ChildText(XmlNode parent, std::string_view name)
{
    return ElementText(FirstChildElement(parent, name));
}
