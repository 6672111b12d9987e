// CErrMap: the dashboard map's record.
#include "maps/ErrMap.h"

#include "foundation/DebugLog.h"
#include "maps/ErrMapStyle.h"

CErrMap::CErrMap(std::unique_ptr<CErrMapStyle> style) : CSiteMap(std::move(style)) {}

void CErrMap::Read(CObjIStream& is)
{
    LogPrintf(LOG_TRACE, "CErrMap::Read\n");
    CSiteMap::Read(is);
}

void CErrMap::Write(CObjOStream& os) const
{
    LogPrintf(LOG_TRACE, "CErrMap::Write\n");
    CSiteMap::Write(os);
}
