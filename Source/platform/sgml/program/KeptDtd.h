// Keeping parsed document type definitions across pages.
#pragma once

#include <cstdint>

#include "platform/sgml/SgmlWire.h"

namespace sgml_program {

class KeptDtdPool {
public:
    explicit KeptDtdPool(int null);
    ~KeptDtdPool();
    KeptDtdPool(const KeptDtdPool&) = delete;
    KeptDtdPool& operator=(const KeptDtdPool&) = delete;

    // Parses the page from a kept definition when its prolog allows; false when the page
    // needs a fresh parse.
    bool TryParse(const SgmlParseRequest& request, SgmlParseAnswer& answer);
    // Resident memory of the kept processes.
    uint32_t ResidentKiB() const;

private:
    int m_null;
};

} // namespace sgml_program
