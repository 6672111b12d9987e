#include "KeptDtd.h"

namespace sgml_program {

KeptDtdPool::KeptDtdPool(int null) : m_null(null) {}
KeptDtdPool::~KeptDtdPool() = default;

bool KeptDtdPool::TryParse(const SgmlParseRequest&, SgmlParseAnswer&)
{
    return false;
}

uint32_t KeptDtdPool::ResidentKiB() const
{
    return 0;
}

} // namespace sgml_program
