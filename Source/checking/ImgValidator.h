// CImgValidator: the picture checker (kind "img", every "image/" type). It reads the facts of a
// picture file (images/PictureFactReaders.h) and writes them on the current element of the page
// model, the page's "doc": expected and actual type, size, bit depth, transparency, animation,
// loop count, duration, damage and total duration.
#pragma once

#include <string>
#include <string_view>

#include "checking/Validator.h"
#include "checking/images/ImageFacts.h"

class CImgValidator : public CValidator {
public:
    explicit CImgValidator(CValidator& creator) : CValidator(creator) {}

    std::string GetKind() const override { return "img"; }
    // Pictures are only read from files.
    void CheckBuffer(const char*, size_t, std::string_view) override {}
    // A reader's failure never leaves: the facts gathered up to it are written.
    void ParseMimeType(const std::string& path, std::string_view mimeType) override;

private:
    ImageFacts m_facts;
};

// Enters the picture checker for "img" in the checker registry.
void RegisterImgValidator();
