// What the document asks of the publishing service and what it hears back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct PublishRequest {
    std::string folder; // the map folder, posted with everything below it
    std::string site;   // the name of a site of "Publish Sites"
    // A password for this publish only (the Publish dialog's prompt); empty: publish.netrc's.
    std::string password;
};

struct PublishResult {
    bool ok = false;          // every file arrived
    bool unavailable = false; // no such site, or this system cannot upload to its address
    bool stopped = false;     // the user or the end of the program stopped it
    uint64_t files = 0;       // files that arrived
    uint64_t bytes = 0;       // their bytes
    std::string failedPath;   // relative path of the entry that failed, when one did
    int curlCode = 0;
    int httpStatus = 0;
    // Why it failed ("<relative path>: HTTP 403 Forbidden"); no password in it.
    std::string text;
};

// Bytes sent so far and the bytes of every file; called from the publishing thread.
using PublishProgress = std::function<void(uint64_t done, uint64_t total)>;
// Asked between and during transfers; true ends the publish.
using PublishStop = std::function<bool()>;
