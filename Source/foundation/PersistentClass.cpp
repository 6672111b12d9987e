// The persistent-class registry.
#include "foundation/PersistentClass.h"

#include <deque>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"

namespace {

// Holds the records and a pointer to the newest one; each record's next points at the record
// registered before it, so a walk from head goes from newest to oldest.
struct Registry {
    std::deque<CPersistentClass> records; // a deque never moves its elements
    const CPersistentClass* head = nullptr;
};

Registry& GetRegistry()
{
    // Never destroyed: objects may be created from files until the very end of the process.
    static Registry* s_registry = new Registry;
    return *s_registry;
}

} // namespace

std::string TagToString(uint32_t tag)
{
    // Starts as four '?' and overwrites only bytes from 0x20 to 0x7E; the shifts 24, 16, 8 and 0
    // take the letters most significant byte first, so MakeTag("Site") gives "Site".
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        auto c = static_cast<unsigned char>(tag >> (24 - 8 * i));
        if (c >= 0x20 && c < 0x7F)
            text[i] = static_cast<char>(c);
    }
    return text;
}

void CPersistentClass::Register(Factory factory, uint32_t tag, uint16_t version, bool standalone)
{
    // Every check runs before anything is appended, so a refused registration leaves the list as
    // it was; the tag's letters are logged before the throw.
    if (factory == nullptr || version == 0 || Lookup(tag) != nullptr) {
        LogPrintf(LOG_ERRORS, "CPersistentClass::Register refused '%s' version %u\n", TagToString(tag).c_str(),
                  static_cast<unsigned>(version));
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    }
    Registry& registry = GetRegistry();
    // The new record links to the old head, and head then points at the record just appended.
    registry.records.push_back({factory, tag, version, standalone, registry.head});
    registry.head = &registry.records.back();
}

const CPersistentClass* CPersistentClass::Lookup(uint32_t tag)
{
    // A linear walk; since Register refuses a tag already present, at most one record can match.
    for (const CPersistentClass* record = GetRegistry().head; record != nullptr; record = record->next)
        if (record->tag == tag)
            return record;
    return nullptr;
}

const CPersistentClass& CPersistentClass::Find(uint32_t tag)
{
    const CPersistentClass* record = Lookup(tag);
    if (record == nullptr)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    return *record;
}

std::unique_ptr<CPersistentObj> CPersistentClass::Create(uint32_t tag, uint16_t storedVersion)
{
    const CPersistentClass& record = Find(tag);
    // A stored version up to and including the registered one is accepted: with version 5
    // registered, stored 1 to 5 create an object and 6 throws; an unknown tag has already thrown
    // in Find.
    if (storedVersion > record.version)
        throw new CError(0xE000F, 0, QV_SOURCE_FILE, __LINE__);
    return record.factory();
}

const CPersistentClass* CPersistentClass::GetFirst()
{
    return GetRegistry().head;
}
