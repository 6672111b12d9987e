// The 'Issu' record and the vector encodings it shares with the response record.
#include "crawl/Issue.h"

#include "crawl/Link.h"
#include "foundation/DebugLog.h"
#include "foundation/ObjIStream.h"
#include "foundation/ObjOStream.h"

size_t CIssue::GetMemoryUsage() const
{
    size_t usage = sizeof(*this);
    for (const std::string& detail : details)
        usage += detail.capacity() + sizeof(std::string);
    return usage;
}

void CIssue::Write(CObjOStream& os) const
{
    os.WriteObject(rule);
    os.WriteObject(concernedLink);
    WritePositionVector(os, positions);
    WriteStringVector(os, details);
}

void CIssue::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CIssue::Read\n");
    rule = is.ReadObject<CIssueRule>();
    concernedLink = is.ReadObject<CLink>();
    positions = ReadPositionVector(is);
    details = ReadStringVector(is);
}

// Counts are not trusted for reserving: each element read fails at the end of the record.
std::vector<std::string> ReadStringVector(CObjIStream& is)
{
    uint32_t count = is.ReadUInt32();
    std::vector<std::string> texts;
    for (uint32_t i = 0; i < count; ++i)
        texts.push_back(is.ReadString());
    return texts;
}

void WriteStringVector(CObjOStream& os, const std::vector<std::string>& texts)
{
    os.WriteUInt32(static_cast<uint32_t>(texts.size()));
    for (const std::string& text : texts)
        os.WriteString(text);
}

// Each value is a 4-byte integer of its own, so a file of the other byte order keeps line and
// column apart.
std::vector<IssuePosition> ReadPositionVector(CObjIStream& is)
{
    uint32_t count = is.ReadUInt32();
    std::vector<IssuePosition> positions;
    for (uint32_t i = 0; i < count; ++i) {
        IssuePosition position;
        position.line = is.ReadInt32();
        position.column = is.ReadInt32();
        positions.push_back(position);
    }
    return positions;
}

void WritePositionVector(CObjOStream& os, const std::vector<IssuePosition>& positions)
{
    os.WriteUInt32(static_cast<uint32_t>(positions.size()));
    for (const IssuePosition& position : positions) {
        os.WriteInt32(position.line);
        os.WriteInt32(position.column);
    }
}
