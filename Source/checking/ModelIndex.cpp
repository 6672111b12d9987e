// The name index of a page model: one walk, and the node lists a plan's steps ask for.
#include "checking/ModelIndex.h"

#include <algorithm>
#include <unordered_map>

#include "checking/XPathShape.h"
#include "foundation/XmlXPath.h"

// Fills the index in one walk. Each element gets an order number, and every attribute entry
// carries the order and name id of the element last met, which is its owner because the walk meets
// an element's attributes right after it.
class CModelNames::Walker : public XmlTreeVisitor {
public:
    explicit Walker(CModelNames& index) : m_index(index) {}

    void Element(XmlNode element, std::string_view localName, bool inNamespace) override
    {
        // The order is the element count before this element, so the first element is 0, the
        // second 1, and so on.
        m_order = m_index.m_elementCount++;
        // The first element met becomes the root that FinishMirror and belowRoot steps work from.
        if (!m_index.m_root)
            m_index.m_root = element;
        // A namespaced element gets no name id: only its name goes into m_otherNames, for Has().
        // Attributes that follow it carry kNoName.
        m_nameId = kNoName;
        if (inNamespace) {
            m_index.m_otherNames.insert(Name(element));
        } else {
            m_nameId = ElementNameId(element, localName);
            m_index.m_elementsByName[m_nameId].push_back({m_order, m_nameId, element});
        }
        m_index.m_elements.push_back({m_order, m_nameId, element});
    }
    void Attribute(XmlNode attribute, std::string_view localName, bool inNamespace) override
    {
        if (inNamespace)
            return;
        std::vector<Entry>* list = nullptr;
        // Keyed by the address of the name's characters. Only names the document's dictionary
        // holds are stored, as the check below shows.
        if (auto known = m_attributeLists.find(localName.data()); known != m_attributeLists.end()) {
            list = known->second;
        } else {
            list = &m_index.m_attributes[std::string(localName)];
            if (DictionaryName(attribute) == localName.data())
                m_attributeLists.emplace(localName.data(), list);
        }
        list->push_back({m_order, m_nameId, attribute});
    }
    void Text(XmlNode text) override { m_index.m_texts.push_back(text); }

private:
    uint32_t ElementNameId(XmlNode element, std::string_view localName)
    {
        if (auto known = m_elementIds.find(localName.data()); known != m_elementIds.end())
            return known->second;
        // Ids are given in first-seen order and equal the map's size, so each new id is also the
        // next index of m_elementsByName. For example, the first distinct name "p" gets 0, and the
        // vector grows to size 1.
        auto [found, added] =
            m_index.m_nameIds.try_emplace(std::string(localName), static_cast<uint32_t>(m_index.m_nameIds.size()));
        if (added)
            m_index.m_elementsByName.emplace_back();
        if (DictionaryName(element) == localName.data())
            m_elementIds.emplace(localName.data(), found->second);
        return found->second;
    }

    CModelNames& m_index;
    uint32_t m_order = 0;
    uint32_t m_nameId = kNoName;
    // The names the document's dictionary holds (the walk's names are the nodes' own), by their
    // identity: each distinct name is looked up by its text once per walk. A name the document
    // does not hold is looked up each time: another node's copy may later sit where it was.
    std::unordered_map<const void*, uint32_t> m_elementIds;
    std::unordered_map<const void*, std::vector<Entry>*> m_attributeLists;
};

// Everything is reset first, so orders, ids and lists start from zero.
void CModelNames::Collect(XmlNode top)
{
    *this = CModelNames();
    Extend(top);
}

// Orders continue from m_elementCount, so a later subtree sorts after everything already indexed.
// A walk that reports failure marks the index incomplete.
void CModelNames::Extend(XmlNode subtree)
{
    Walker walker(*this);
    if (!WalkXmlTree(subtree, walker))
        m_complete = false;
}

void CModelNames::CollectMirror(XmlNode top)
{
    Collect(top);
    m_mirrorEnd = XmlNode();
    // Remembers the root's last child at collect time, so FinishMirror walks only the children
    // added after it.
    for (XmlNode child = FirstChild(m_root); child; child = NextSibling(child))
        m_mirrorEnd = child;
}

void CModelNames::FinishMirror()
{
    if (!m_root || m_elements.empty())
        return;
    // The document element is the first element (order 0): its attributes lead their lists, as
    // the walk meets them before anything under it.
    for (auto it = m_attributes.begin(); it != m_attributes.end();) {
        std::vector<Entry>& list = it->second;
        // An element holds each attribute name once, so at most the first entry of a list has
        // order 0.
        if (!list.empty() && list.front().order == 0)
            list.erase(list.begin());
        // Lists left empty are erased, so an attribute the root no longer carries is absent from
        // the map.
        it = list.empty() ? m_attributes.erase(it) : std::next(it);
    }
    const uint32_t rootName = m_elements.front().nameId;
    struct Leading : XmlTreeVisitor {
        CModelNames& index;
        uint32_t nameId;
        Leading(CModelNames& i, uint32_t id) : index(i), nameId(id) {}
        void Element(XmlNode, std::string_view, bool) override {}
        void Attribute(XmlNode attribute, std::string_view localName, bool inNamespace) override
        {
            if (inNamespace)
                return;
            std::vector<Entry>& list = index.m_attributes[std::string(localName)];
            // Order 0 precedes every other entry, so inserting at the front keeps each list in
            // document order.
            list.insert(list.begin(), Entry{0, nameId, attribute});
        }
        void Text(XmlNode) override {}
    } leading(*this, rootName);
    VisitAttributes(m_root, leading);
    // When the root had no children at collect time, every child is walked.
    for (XmlNode child = m_mirrorEnd ? NextSibling(m_mirrorEnd) : FirstChild(m_root); child;
         child = NextSibling(child))
        Extend(child);
    m_mirrorEnd = XmlNode();
}

bool CModelNames::Has(const std::string& name) const
{
    // Covers plain element names and namespaced element names. Attribute names are not in either
    // set.
    return m_nameIds.count(name) != 0 || m_otherNames.count(name) != 0;
}

uint32_t CModelNames::NameId(const std::string& name) const
{
    auto found = m_nameIds.find(name);
    return found == m_nameIds.end() ? kNoName : found->second;
}

void CModelNames::AppendStepNodes(const XPathIndexStep& step, XPathNodeSetBuilder& builder,
                                  const std::function<bool(XmlNode)>& keep) const
{
    struct Out {
        XPathNodeSetBuilder& builder;
        const std::function<bool(XmlNode)>& keep;
        void Add(XmlNode node) const
        {
            // An empty keep adds every node.
            if (!keep || keep(node))
                builder.Add(node);
        }
    } out{builder, keep};
    // Elements whose value of an attribute no other element shares are left out.
    if (!step.sharedValues.empty()) {
        std::vector<const std::unordered_set<const void*>*> owners;
        for (const std::string& attribute : step.sharedValues)
            owners.push_back(&SharedValueOwners(attribute));
        XPathIndexStep rest = step;
        rest.sharedValues.clear();
        // Runs the same step without shared values, under a filter that needs membership in every
        // owner set and then the caller's keep. The sets live in m_sharedValues, and the
        // references are used only during this call.
        return AppendStepNodes(rest, builder, [&owners, &keep](XmlNode node) {
            for (const auto* shared : owners)
                if (shared->count(node.get()) == 0)
                    return false;
            return !keep || keep(node);
        });
    }
    switch (step.kind) {
    case XPathIndexStep::Kind::Texts:
        for (XmlNode text : m_texts)
            out.Add(text);
        return;
    case XPathIndexStep::Kind::Attributes:
        // Only the step's first name is looked up.
        if (auto found = m_attributes.find(step.names.front()); found != m_attributes.end())
            for (const Entry& entry : found->second)
                out.Add(entry.node);
        return;
    case XPathIndexStep::Kind::Elements:
        break;
    }

    // The step's elements are those of its names, or those that have every needed attribute:
    // whichever list is shorter, the other test applied to it.
    std::vector<uint32_t> ids;
    size_t byName = m_elements.size();
    if (!step.names.empty()) {
        byName = 0;
        for (const std::string& name : step.names)
            if (uint32_t id = NameId(name); id != kNoName && std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
                byName += m_elementsByName[id].size();
            }
    }
    const std::vector<Entry>* owners = nullptr;
    for (const std::string& attribute : step.neededAttributes) {
        auto found = m_attributes.find(attribute);
        // A needed attribute that no element has means no element can match, so nothing is added.
        if (found == m_attributes.end())
            return;
        if (owners == nullptr || found->second.size() < owners->size())
            owners = &found->second;
    }
    // The document element is no node below itself.
    const XmlNode skipped = step.belowRoot ? m_root : XmlNode();
    // Only the shortest attribute list is walked, and this function tests no other needed
    // attribute. Example: 8 elements by name but 3 with the attribute, so the 3 entries are
    // walked. An entry's nameId is its owner's, so owners of unlisted names drop out.
    if (owners != nullptr && owners->size() < byName) {
        for (const Entry& entry : *owners)
            if (step.names.empty() || std::find(ids.begin(), ids.end(), entry.nameId) != ids.end())
                if (XmlNode owner = Parent(entry.node); owner != skipped)
                    out.Add(owner);
        return;
    }
    if (step.names.empty()) {
        for (const Entry& entry : m_elements)
            if (entry.node != skipped)
                out.Add(entry.node);
        return;
    }
    // A single name's list is already in document order.
    if (ids.size() == 1) {
        for (const Entry& entry : m_elementsByName[ids.front()])
            if (entry.node != skipped)
                out.Add(entry.node);
        return;
    }
    std::vector<const Entry*> merged;
    merged.reserve(byName);
    for (uint32_t id : ids)
        for (const Entry& entry : m_elementsByName[id])
            merged.push_back(&entry);
    // Each list is in order, but the lists interleave. Sorting by order restores document order: p
    // at 1 and 4 with div at 2 gives 1, 2, 4.
    std::sort(merged.begin(), merged.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
    for (const Entry* entry : merged)
        if (entry->node != skipped)
            out.Add(entry->node);
}

const std::unordered_set<const void*>& CModelNames::SharedValueOwners(const std::string& attribute) const
{
    // An empty set is inserted before anything else is looked up, so an attribute that no element
    // has is cached as empty too.
    auto [found, added] = m_sharedValues.try_emplace(attribute);
    if (!added)
        return found->second;
    auto list = m_attributes.find(attribute);
    if (list == m_attributes.end())
        return found->second;
    std::unordered_map<std::string, std::vector<const void*>> byValue;
    for (const Entry& entry : list->second)
        byValue[Value(entry.node)].push_back(Parent(entry.node).get());
    // Only values met on more than one element count. With id="a" on two elements and id="b" on
    // one, the set holds just the two elements with "a".
    for (const auto& [value, elements] : byValue)
        if (elements.size() > 1)
            found->second.insert(elements.begin(), elements.end());
    return found->second;
}
