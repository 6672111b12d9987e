// CIssue: one failed rule on a page, with the positions where it failed and its detail texts.
// The checking engine raises issues; pages hold them by value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PersistentClassTable.h"

class CLink;

// The base of the rule base's rules: the rule class derives from it, so that an issue can keep
// and store its rule while this library knows nothing of the rule base.
class CIssueRule : public CPersistentObj {};

// A place in a page's source, counted from 1.
struct IssuePosition {
    int32_t line = 0;
    int32_t column = 0;
    bool operator==(const IssuePosition&) const = default;
};

class CIssue : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CIssue").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CIssue").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CIssue").standalone;

    CIssue() = default;
    CIssue(const CIssue&) = default;
    CIssue& operator=(const CIssue&) = default;

    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CIssue>(); }

    size_t GetMemoryUsage() const;

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    CIssueRule* rule = nullptr; // shared with the rule base, never owned
    // For an issue recorded on another page than the one checked: that page's own link.
    CLink* concernedLink = nullptr;
    std::vector<IssuePosition> positions;
    std::vector<std::string> details;
};

// A count, then each text as a 32-bit length and its bytes.
std::vector<std::string> ReadStringVector(CObjIStream& is);
void WriteStringVector(CObjOStream& os, const std::vector<std::string>& texts);
// A count, then line and column of each position as 32-bit integers.
std::vector<IssuePosition> ReadPositionVector(CObjIStream& is);
void WritePositionVector(CObjOStream& os, const std::vector<IssuePosition>& positions);
