// The WHOIS lookup of a site's domain (plain TCP, port 43) with its process-wide answer cache,
// and the date reader that finds the domain's creation and expiry dates in an answer.
//
// A lookup never fails: an unreachable service gives an empty answer, which the date readers
// turn into their defaults. Names that are no registered domains (IP literals, localhost,
// names with blanks or control characters) are never sent anywhere.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct WhoisServer {
    std::string host;
    uint16_t port = 43;
};

struct WhoisLimits {
    std::chrono::milliseconds connect{2000}; // per address tried
    std::chrono::milliseconds receive{10000}; // per server, from the query on
    size_t answerCap = 64 * 1024;
};

// Asks its servers in order until one gives a non-empty answer, and caches every answer
// (empty ones too) for its lifetime. Safe to share between threads: a name is looked up at
// most once, also when several threads ask for it at the same time.
class CWhoisClient {
public:
    explicit CWhoisClient(std::vector<WhoisServer> servers, WhoisLimits limits = {});
    CWhoisClient(const CWhoisClient&) = delete;
    CWhoisClient& operator=(const CWhoisClient&) = delete;

    // The answer for the host name; "" when no server answered or the name is never looked up.
    std::string Query(std::string_view hostName);

    // The registrar and registry services the program asks, on port 43.
    static std::vector<WhoisServer> DefaultServers();
    // The name a host is looked up and cached under: without a leading "www." and in lower
    // case. None for a name never looked up.
    static std::optional<std::string> MakeQueryName(std::string_view hostName);

private:
    // Appends what the server sends to the query (nothing when it cannot be reached).
    void AskServer(const WhoisServer& server, const std::string& query, std::string& answer) const;

    const std::vector<WhoisServer> m_servers;
    const WhoisLimits m_limits;
    std::mutex m_cacheMutex;
    std::unordered_map<std::string, std::string> m_cache;
    // Held over the network part, so that a second asker of the same name waits for the
    // first answer instead of asking again.
    std::mutex m_lookupMutex;
};

// Replaces the process-wide client (tests; an empty server list answers "" at once) and
// returns the one it replaces. Null goes back to a client of the default servers.
std::shared_ptr<CWhoisClient> SetWhoisClient(std::shared_ptr<CWhoisClient> client);

// The process-wide client's answer for the host name.
std::string QueryWhois(std::string_view hostName);

inline constexpr std::array<std::string_view, 4> kWhoisCreationPhrases = {"creation date", "created on", "created",
                                                                         "registered on"};
inline constexpr std::array<std::string_view, 4> kWhoisExpiryPhrases = {"expiration date", "expires on", "expires",
                                                                       "renewal date"};

// Seconds since 1970 of 1 January 1995 and of 1 January 2200, 00:00 local time.
int64_t GetWhoisCreationDefault();
int64_t GetWhoisExpiryDefault();

// When the domain was registered / when its registration ends, read from its lower-cased
// WHOIS answer; the defaults above when the answer says nothing usable.
int64_t GetDomainCreated(std::string_view hostName);
int64_t GetDomainExpiry(std::string_view hostName);

// Finds the first phrase of the list that occurs in the answer (at its first occurrence) and
// reads "day month-name year" after it, the fields separated by runs of blanks, tabs, '-' and
// ':'. A valid date from 1900 to 9999 gives its 00:00:00 local time; anything else the default.
int64_t ParseWhoisDate(std::span<const std::string_view> phrases, std::string_view answer, int64_t defaultDate);
