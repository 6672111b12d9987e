// The dashboard style and its factories.
#include "maps/ErrMapStyle.h"

#include <new>

#include "foundation/Error.h"

namespace {

// Copies each argument into the new style and turns an allocation failure into the CMemFullError
// that GetSafeError hands out, so running out of memory has one error to report.
template <typename... Args> std::unique_ptr<CErrMapStyle> MakeErrMapStyle(const Args&... args)
{
    try {
        return std::make_unique<CErrMapStyle>(args...);
    } catch (const std::bad_alloc&) {
        throw CMemFullError::GetSafeError(QV_SOURCE_FILE, __LINE__);
    }
}

} // namespace

// Registry factory for reading documents: it uses plain make_unique, so here a bad_alloc leaves as
// it is and is not turned into the CMemFullError.
std::unique_ptr<CPersistentObj> CErrMapStyle::CreateObject()
{
    return std::make_unique<CErrMapStyle>();
}

// Copy-constructs from *this and returns it as the CMapStyle base, as the caller of Clone sees it.
std::unique_ptr<CMapStyle> CErrMapStyle::Clone() const
{
    return std::make_unique<CErrMapStyle>(*this);
}

// Both overloads go through MakeErrMapStyle, so either gives the same memory error.
std::unique_ptr<CErrMapStyle> NewErrMapStyle()
{
    return MakeErrMapStyle();
}

std::unique_ptr<CErrMapStyle> NewErrMapStyle(const CPrefs& prefs)
{
    return MakeErrMapStyle(prefs);
}
