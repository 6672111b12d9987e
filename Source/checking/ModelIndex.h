// The index of one page model that the rule runner's plan answers steps from: built in one walk
// of the finished model, it holds the elements by name, every element, the attributes by name
// and the text nodes, each list in document order (and counts attribute values when asked). It belongs to one page's rule run: built
// when the runner first needs it and dropped with the model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/XmlNode.h"

struct XPathIndexStep;
class XPathNodeSetBuilder;

class CModelNames {
public:
    // Indexes top (the model's document) and everything under it.
    void Collect(XmlNode top);
    // Adds a subtree that follows everything indexed so far in document order (the issues
    // element appended to the model between the rule phases).
    void Extend(XmlNode subtree);
    // Collect over a model whose document element will still change in two ways only: its
    // attributes, and content appended under it. FinishMirror then gives the index Collect would
    // give of the model as it is by then (a page mirrored ahead, its properties added at its turn).
    void CollectMirror(XmlNode top);
    void FinishMirror();

    // Whether the model holds an element of that name (as Name gives it, prefix and all).
    bool Has(const std::string& name) const;
    // Whether the walk saw the whole tree: a node the index does not mirror (an entity reference,
    // a DTD) leaves the plan to XPath.
    bool Complete() const { return m_complete; }

    // Appends the nodes the step's axis and node test select, in document order (its guard
    // aside: the caller decides that), those keep (when given) refuses left out.
    void AppendStepNodes(const XPathIndexStep& step, XPathNodeSetBuilder& out,
                         const std::function<bool(XmlNode)>& keep = {}) const;

private:
    class Walker;
    static constexpr uint32_t kNoName = UINT32_MAX;

    // An element, an attribute (order and name of its element) or a text node.
    struct Entry {
        uint32_t order;    // the element's (or the attribute's element's) place among the elements
        uint32_t nameId;   // the element's name, kNoName for one in a namespace
        XmlNode node;
    };

    uint32_t NameId(const std::string& name) const;

    bool m_complete = true;
    XmlNode m_root; // the document element
    XmlNode m_mirrorEnd; // CollectMirror's last child of the document element
    uint32_t m_elementCount = 0;
    std::unordered_map<std::string, uint32_t> m_nameIds;
    std::vector<std::vector<Entry>> m_elementsByName; // by name id
    std::vector<Entry> m_elements;
    std::unordered_map<std::string, std::vector<Entry>> m_attributes; // without a namespace, by name
    std::vector<XmlNode> m_texts;
    // Names of elements in a namespace, as Name gives them.
    std::unordered_set<std::string> m_otherNames;
    // Per attribute name (without a namespace), the elements whose value of it another element
    // holds too; found when a step first asks.
    mutable std::unordered_map<std::string, std::unordered_set<const void*>> m_sharedValues;

    const std::unordered_set<const void*>& SharedValueOwners(const std::string& attribute) const;
};
