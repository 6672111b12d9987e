// The document records of the rule base: 'RSet', 'Rule' (and its older versions), 'RCat',
// 'RulC' and 'RCls', all little-endian through the object stream.
#include <algorithm>

#include "checking/RuleSet.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"
#include "foundation/PersistentClass.h"

void CRuleCategoryRef::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CRuleCategoryRef::Read\n");
    // The stored version decides the layout. Fields are read in the order Write writes them; a
    // record before version 2 has no version string and reads as empty.
    uint16_t stored = is.StoredVersion(this);
    priority = is.ReadInt16();
    categoryId = is.ReadString();
    reference = is.ReadString();
    categoryName = is.ReadString();
    bookmark = is.ReadString();
    // Write always writes the version string, so a written record has the newest layout.
    version = stored >= 2 ? is.ReadString() : std::string();
}

void CRuleCategoryRef::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CRuleCategoryRef::Write\n");
    os.WriteInt16(priority);
    os.WriteString(categoryId);
    os.WriteString(reference);
    os.WriteString(categoryName);
    os.WriteString(bookmark);
    os.WriteString(version);
}

void CRuleCategory::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CRuleCategory::Read\n");
    // Three fields, read in the same order Write uses, with no version check.
    state = is.ReadInt16();
    priorityLimit = is.ReadInt16();
    name = is.ReadString();
}

void CRuleCategory::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CRuleCategory::Write\n");
    os.WriteInt16(state);
    os.WriteInt16(priorityLimit);
    os.WriteString(name);
}

void CRuleClass::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CRuleClass::Read\n");
    state = is.ReadInt16();
    name = is.ReadString();
    // The old categories go first, so the class holds only what this record lists.
    categories.clear();
    // Nothing is reserved ahead: a count larger than the record ends at its first read past it.
    uint32_t count = is.ReadUInt32();
    for (uint32_t i = 0; i < count; ++i) {
        std::string id = is.ReadString();
        std::unique_ptr<CRuleCategory> category = is.TakeObject<CRuleCategory>();
        // A null object is skipped. A repeated id keeps its last category, and insert_or_assign
        // frees the earlier one.
        if (category != nullptr)
            categories.insert_or_assign(std::move(id), std::move(category));
    }
}

void CRuleClass::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CRuleClass::Write\n");
    os.WriteInt16(state);
    os.WriteString(name);
    // The count is the map size cast to uint32_t, followed by one id and object pair per entry, in
    // map order.
    os.WriteUInt32(static_cast<uint32_t>(categories.size()));
    for (const auto& [id, category] : categories) {
        os.WriteString(id);
        os.WriteObject(category.get());
    }
}

void CRule::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CRule::Read\n");
    // Layouts by stored version: below 3, priority, class name and category id come between
    // certainty and description, and reference, name and bookmark come after detail; below 2, the
    // result is an older object; 4 adds the owner and 5 adds ignoreLimits.
    uint16_t stored = is.StoredVersion(this);
    kind = is.ReadUInt16();
    want = is.ReadUInt16();
    range = is.ReadUInt16();
    checkStamp = is.ReadUInt16(); // 0 in documents written before stamps
    pageCount = is.ReadUInt32();
    certainty = is.ReadInt16();
    // Versions 1 and 2 hold one category reference inline.
    std::unique_ptr<CRuleCategoryRef> inlineRef;
    if (stored >= 3) {
        className = is.ReadString();
    } else {
        inlineRef = std::make_unique<CRuleCategoryRef>();
        inlineRef->priority = is.ReadInt16();
        className = is.ReadString();
        inlineRef->categoryId = is.ReadString();
    }
    description = is.ReadString();
    detail = is.ReadString();
    if (inlineRef != nullptr) {
        inlineRef->reference = is.ReadString();
        inlineRef->categoryName = is.ReadString();
        inlineRef->bookmark = is.ReadString();
    }
    ruleId = is.ReadString();
    targetUrl = is.ReadString();
    if (stored >= 2) {
        is.ReadObjectVector(m_rangeResults);
    } else {
        // The range results are reset because none are stored in this form.
        is.ReadObject(); // an older form of the result, not kept
        ResetRangeResults();
    }
    categoryRefs.clear();
    if (stored >= 3) {
        is.ReadObjectVector(categoryRefs);
        // Null references are dropped, so the list holds only real objects.
        std::erase(categoryRefs, nullptr);
        help = is.ReadString();
    } else {
        // In the older layouts the single inline reference becomes the only entry.
        categoryRefs.push_back(std::move(inlineRef));
    }
    // Records before version 4 read as owned by the page itself, and those before 5 as keeping the
    // limits.
    owner = stored >= 4 ? is.ReadUInt16() : uint16_t{OwnerPage};
    ignoreLimits = stored >= 5 ? is.ReadByte() != 0 : false;
    // The predicate is no field of the record and is left empty here.
    predicate.clear();
}

void CRule::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CRule::Write\n");
    // Always writes the newest layout: the class name follows certainty, with no inline reference,
    // and help, owner and ignoreLimits come last.
    os.WriteUInt16(kind);
    os.WriteUInt16(want);
    os.WriteUInt16(range);
    os.WriteUInt16(checkStamp);
    os.WriteUInt32(pageCount);
    os.WriteInt16(certainty);
    os.WriteString(className);
    os.WriteString(description);
    os.WriteString(detail);
    os.WriteString(ruleId);
    os.WriteString(targetUrl);
    os.WriteObjectVector(m_rangeResults);
    os.WriteObjectVector(categoryRefs);
    os.WriteString(help);
    os.WriteUInt16(owner);
    os.WriteByte(ignoreLimits ? 1 : 0);
}

uint32_t CRule::CountObjects() const
{
    // The count is the rule itself plus what CountVectorObjects gives for its category references.
    return 1 + CountVectorObjects(categoryRefs);
}

void CRuleSet::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CRuleSet::Read\n");
    std::vector<std::unique_ptr<CRule>> rules;
    // All rules are read before the set is cleared.
    is.ReadObjectVector(rules);
    Clear();
    for (std::unique_ptr<CRule>& rule : rules) {
        if (rule == nullptr)
            continue;
        auto [where, inserted] = m_rules.try_emplace(rule->ruleId);
        // For a repeated rule id the later rule wins. The earlier one is moved to m_shadowedRules,
        // which keeps it alive instead of destroying it.
        if (!inserted)
            m_shadowedRules.push_back(std::move(where->second));
        where->second = std::move(rule);
    }
}

void CRuleSet::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CRuleSet::Write\n");
    // Only the rules in the map are written, in map order; shadowed rules are not written.
    std::vector<const CRule*> rules;
    rules.reserve(m_rules.size());
    for (const auto& [id, rule] : m_rules)
        rules.push_back(rule.get());
    os.WriteObjectVector(rules);
}

bool CRuleSet::IsValid() const
{
    // All rules must be valid; an empty set counts as valid.
    return std::all_of(m_rules.begin(), m_rules.end(), [](const auto& entry) { return entry.second->IsValid(); });
}

uint32_t CRuleSet::CountObjects() const
{
    // The count is a fixed two per rule plus one for the set.
    return 2 * static_cast<uint32_t>(m_rules.size()) + 1;
}

void RegisterRuleSetClasses()
{
    // Registers each of the five record classes of this file with the object stream.
    RegisterPersistentClass<CRuleSet>();
    RegisterPersistentClass<CRule>();
    RegisterPersistentClass<CRuleClass>();
    RegisterPersistentClass<CRuleCategory>();
    RegisterPersistentClass<CRuleCategoryRef>();
}
