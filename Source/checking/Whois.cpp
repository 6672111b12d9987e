// The WHOIS client, its process-wide instance and the domain dates read through it.
#include "checking/Whois.h"

#include <algorithm>
#include <cerrno>

#include "foundation/DebugLog.h"
#include "platform/AsciiCase.h"
#include "platform/TcpClient.h"

namespace {

// Host names longer than this are refused before any lookup, which is the length limit of a DNS
// name.
constexpr size_t kMaxHostName = 255;

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    return lower;
}

// Drops one trailing root dot first, so "localhost." and "a.localhost." match as well as
// "localhost" and "a.localhost". The caller passes an already lower-cased name.
bool IsLocalHostName(std::string_view lower)
{
    if (lower.ends_with('.'))
        lower.remove_suffix(1);
    return lower == "localhost" || lower.ends_with(".localhost");
}

// The mutex guards only the pointer. Queries run on a shared_ptr copy outside the lock, so
// replacing the client never waits for a lookup, and a caller still holding the old client keeps
// using it.
struct ProcessClient {
    std::mutex mutex;
    std::shared_ptr<CWhoisClient> client;
};

ProcessClient& GetProcessClient()
{
    static ProcessClient s_client;
    return s_client;
}

// Builds a default-server client on first use. It also builds one on the next call after
// SetWhoisClient(nullptr) has left the pointer empty.
std::shared_ptr<CWhoisClient> CurrentClient()
{
    ProcessClient& process = GetProcessClient();
    std::lock_guard lock(process.mutex);
    if (!process.client)
        process.client = std::make_shared<CWhoisClient>(CWhoisClient::DefaultServers());
    return process.client;
}

// The answer is lower-cased because every phrase and month name the date reader compares with is
// lower case.
int64_t ReadDomainDate(std::string_view hostName, std::span<const std::string_view> phrases, int64_t defaultDate)
{
    return ParseWhoisDate(phrases, LowerCase(QueryWhois(hostName)), defaultDate);
}

} // namespace

CWhoisClient::CWhoisClient(std::vector<WhoisServer> servers, WhoisLimits limits)
    : m_servers(std::move(servers)), m_limits(limits)
{
}

std::vector<WhoisServer> CWhoisClient::DefaultServers()
{
    // A registrar, the registry of the generic domains, two more registrars, the United
    // Kingdom registry and one more registrar.
    return {
        {"whois.networksolutions.com", 43}, {"whois.verisign-grs.com", 43}, {"whois.godaddy.com", 43},
        {"whois.tucows.com", 43},           {"whois.nic.uk", 43},           {"whois.enom.com", 43},
    };
}

std::optional<std::string> CWhoisClient::MakeQueryName(std::string_view hostName)
{
    if (hostName.size() > kMaxHostName)
        return std::nullopt;
    // Only a leading "www.": one inside a name ("newww.", "shop.www.") belongs to it.
    if (hostName.size() >= 4 && EqualsNoCase(hostName.substr(0, 4), "www."))
        hostName.remove_prefix(4);
    if (hostName.empty())
        return std::nullopt;
    // A blank, CR or LF would add words or lines to the query.
    for (char c : hostName) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F)
            return std::nullopt;
    }
    std::string name = LowerCase(hostName);
    if (IsIpAddressLiteral(name) || IsLocalHostName(name))
        return std::nullopt;
    return name;
}

// Checks the cache twice. The first check, without m_lookupMutex, lets cached names return without
// waiting behind a network lookup. The second check, under the lock, catches an answer stored by
// another thread while this one waited. Lookups of different names also queue on that lock.
std::string CWhoisClient::Query(std::string_view hostName)
{
    std::optional<std::string> name = MakeQueryName(hostName);
    if (!name)
        return {};
    auto cached = [&]() -> std::optional<std::string> {
        std::lock_guard lock(m_cacheMutex);
        auto found = m_cache.find(*name);
        return found == m_cache.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    if (std::optional<std::string> answer = cached())
        return *answer;

    std::lock_guard lookup(m_lookupMutex);
    if (std::optional<std::string> answer = cached())
        return *answer;
    // One line per query: the name, a blank, then CR LF.
    const std::string query = *name + " \r\n";
    std::string answer;
    // AskServer only appends to answer, so the first server that sends anything ends the loop, and
    // later servers are asked only while the answer is still empty.
    for (const WhoisServer& server : m_servers) {
        if (!answer.empty())
            break;
        AskServer(server, query, answer);
    }
    std::lock_guard lock(m_cacheMutex);
    // The empty answer of unreachable servers is cached too, so a failing name costs one round of
    // servers per client. emplace keeps an entry that is already present.
    m_cache.emplace(*name, answer);
    return answer;
}

// Each resolved address is tried until one connects. error starts as ETIMEDOUT so the log line has
// a code even when resolution gave no address. One deadline covers both sending and receiving.
void CWhoisClient::AskServer(const WhoisServer& server, const std::string& query, std::string& answer) const
{
    TcpResolveResult resolved = ResolveTcpHost(server.host, server.port);
    if (resolved.error != 0) {
        LogPrintf(LOG_DETAIL, "WHOIS: %s not resolved (%d)\n", server.host.c_str(), resolved.error);
        return;
    }
    CTcpConnection connection;
    int error = ETIMEDOUT;
    for (const TcpAddress& address : resolved.addresses) {
        error = connection.Connect(address, m_limits.connect);
        if (error == 0)
            break;
    }
    if (!connection.IsOpen()) {
        LogPrintf(LOG_DETAIL, "WHOIS: %s:%u not reached (%d)\n", server.host.c_str(), server.port, error);
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + m_limits.receive;
    if (connection.SendAll(query, deadline) != 0)
        return;
    // What arrived before an error or a limit is kept.
    connection.ReceiveAll(answer, m_limits.answerCap, deadline, 256);
}

// The swap leaves the previous client in the parameter, which is then returned. Passing null
// empties the pointer, so CurrentClient creates a default client on its next call.
std::shared_ptr<CWhoisClient> SetWhoisClient(std::shared_ptr<CWhoisClient> client)
{
    ProcessClient& process = GetProcessClient();
    std::lock_guard lock(process.mutex);
    process.client.swap(client);
    return client;
}

std::string QueryWhois(std::string_view hostName)
{
    return CurrentClient()->Query(hostName);
}

int64_t GetDomainCreated(std::string_view hostName)
{
    return ReadDomainDate(hostName, kWhoisCreationPhrases, GetWhoisCreationDefault());
}

int64_t GetDomainExpiry(std::string_view hostName)
{
    return ReadDomainDate(hostName, kWhoisExpiryPhrases, GetWhoisExpiryDefault());
}
