// Keeping parsed document type definitions across pages.
//
// OpenSP offers no way to hand a parsed DTD to another parse, and reading the DTD is most of the
// time of a parse. So a keeper process parses a page's prolog (its bytes up to the ">" ending
// the document type declaration), read from descriptor 3 as the document's storage, and stays
// inside endDtd. For each page with the same prolog it forks a child that points descriptor 3
// at the rest of the page and returns from endDtd: the parse goes on into the page with the DTD
// already read, its events and positions those of a full parse. The prolog's own events were
// held before the fork; each child sends them first.
//
// A keeper parks only when the prolog parsed without any message, without an internal subset,
// with its DTD found in the catalogue's folder, and with endDtd exactly at the prolog's end and
// nothing read beyond it. Anything else gets a fresh parse, and its prolog is not tried again.
// A few keepers are kept (the least recently used goes), keyed by mode, catalogue, warnings and
// prolog bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <sys/types.h>

#include "platform/sgml/SgmlWire.h"

namespace sgml_program {

class KeptDtdPool {
public:
    static constexpr size_t kKeepers = 4;
    static constexpr size_t kRememberedRefusals = 64;

    explicit KeptDtdPool(int null);
    ~KeptDtdPool();
    KeptDtdPool(const KeptDtdPool&) = delete;
    KeptDtdPool& operator=(const KeptDtdPool&) = delete;

    // Parses the page from a kept definition when its prolog allows; false when the page
    // needs a fresh parse.
    bool TryParse(const SgmlParseRequest& request, SgmlParseAnswer& answer);
    // Resident memory of the keepers.
    uint32_t ResidentKiB() const;

private:
    struct Keeper {
        std::string key;
        pid_t pid = -1;
        int control = -1;
    };

    std::list<Keeper>::iterator Start(const SgmlParseRequest& request, const std::string& key, const std::string& prolog);
    void End(std::list<Keeper>::iterator keeper);
    void Refuse(const std::string& key);

    int m_null;
    std::list<Keeper> m_keepers; // most recently used first
    std::list<std::string> m_refused;
};

} // namespace sgml_program
