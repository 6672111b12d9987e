// CMediaValidator: the media checker (kind "media", every "video/" and "audio/" type). It asks the
// media probe (engines/media) for the play length and writes it on the current element of the
// page model, the page's "doc", beside the facts a media file never fills here (size, loop count,
// damage: 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "checking/Validator.h"

class CMediaValidator : public CValidator {
public:
    explicit CMediaValidator(CValidator& creator) : CValidator(creator) {}

    std::string GetKind() const override { return "media"; }
    // Media are only read from files.
    void CheckBuffer(const char*, size_t, std::string_view) override {}
    // Without a length (a damaged, refused or unknown file, the time limit) the duration is 0.
    void ParseMimeType(const std::string& path, std::string_view mimeType) override;

private:
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_loopCount = 0;
    int32_t m_duration = 0; // milliseconds
    uint8_t m_corrupt = 0;
};

// Enters the media checker for "media" in the checker registry.
void RegisterMediaValidator();
