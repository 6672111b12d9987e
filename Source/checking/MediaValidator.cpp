// The media checker: the play length as attributes of the current element.
#include "checking/MediaValidator.h"

#include "checking/CheckerRegistry.h"
#include "checking/images/ImageFacts.h"
#include "engines/media/MediaProbe.h"

void CMediaValidator::ParseMimeType(const std::string& path, std::string_view /*mimeType*/)
{
    // Only the duration is probed. Width, height, loop count and the corrupt flag keep their
    // initial 0.
    m_duration = ProbeMediaDurationMs(path);
    SetAttributeVariant("width", m_width);
    SetAttributeVariant("height", m_height);
    SetAttributeVariant("loop-count", m_loopCount);
    SetAttributeVariant("duration", m_duration);
    // m_corrupt is a uint8_t and is widened to int32_t before it is written.
    SetAttributeVariant("corrupt", int32_t{m_corrupt});
    // Derived from the loop count and duration written just above.
    SetAttributeVariant("total-duration", TotalDuration(m_loopCount, m_duration));
}

void RegisterMediaValidator()
{
    RegisterChecker("media", [](CValidator& creator) { return std::make_unique<CMediaValidator>(creator); });
}
