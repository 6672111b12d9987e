// The publishing service: the folder walk and the transports.
#include "app/publish/PublishService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/publish/PublishCredentials.h"
#include "app/publish/PublishSites.h"
#include "crawl/fetch/MimeByExtension.h"
#include "foundation/DebugLog.h"
#include "platform/Folders.h"
#include "platform/Upload.h"
#include "platform/Url.h"

namespace fs = std::filesystem;

namespace {

// This page is moved to the end of the entry list, so it is sent after everything else.
constexpr const char* kLastFile = "map.htm";
// Read size per step when copying; progress is reported after each chunk.
constexpr size_t kCopyBuffer = 256 * 1024;

// Called only for entries lstat found to be neither a folder nor a regular file; the text fills
// the "<path>: <kind> is not published" error.
std::string KindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a file or folder";
}

std::string SystemText(int error)
{
    return std::strerror(error);
}

// Appends the entries below root/relative, sorted, each folder before what it holds.
bool Walk(const std::string& root, const std::string& relative, std::vector<PublishEntry>& out, std::string& error)
{
    // A listing error stops the loop at once and is reported with the folder's relative path (the
    // root itself when relative is empty).
    std::error_code ec;
    const fs::path folder = relative.empty() ? fs::path(root) : fs::path(root) / relative;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) {
        error = (relative.empty() ? root : relative) + ": " + ec.message();
        return false;
    }
    // Names are sorted by byte value, so the entry order and the upload order are the same on
    // every run for the same tree.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        struct stat info {};
        // lstat does not follow symbolic links, so a link is seen as a link and refused below
        // rather than published as its target.
        if (::lstat((folder / name).c_str(), &info) != 0) {
            error = rel + ": " + SystemText(errno);
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            // The folder goes in before its recursion, so every folder comes before its contents;
            // CopyTo and Upload rely on this to create folders before their files.
            out.push_back({rel, true, 0});
            if (!Walk(root, rel, out, error))
                return false;
        } else if (S_ISREG(info.st_mode)) {
            // The size recorded here is the size every later step checks against; OpenSource and
            // FileGrew fail the publish if the file no longer has it.
            out.push_back({rel, false, static_cast<uint64_t>(info.st_size)});
        } else {
            error = rel + ": " + KindOf(info.st_mode) + " is not published; only files and folders are";
            return false;
        }
    }
    return true;
}

// The path's segments percent-encoded, '/' between them.
std::string EncodedPath(const std::string& relative)
{
    std::string out;
    size_t start = 0;
    for (;;) {
        // On the last segment slash is npos, and substr clamps the too-large count to the rest of
        // the string. For example, "a b/c" gives the encoded "a b", then '/', then "c".
        size_t slash = relative.find('/', start);
        AppendPathSegmentEncoded(out, std::string_view(relative).substr(start, slash - start));
        if (slash == std::string::npos)
            return out;
        out += '/';
        start = slash + 1;
    }
}

// The printable form of the site's address that libcurl is given, with a final "/".
std::optional<std::string> WireBase(const std::string& url, const std::string& scheme)
{
    std::string base = PublishSiteBase(url);
    // These schemes are encoded directly; any other scheme (ftps, sftp) goes through the http form
    // below.
    if (scheme == "http" || scheme == "https" || scheme == "ftp")
        return EncodeForWire(base);
    // ftps and sftp through the http form, which the address library encodes the same way.
    std::string standIn = "http" + base.substr(scheme.size());
    std::optional<UrlParts> parts = CrackUrl(standIn, false);
    std::optional<std::string> wire = EncodeForWire(standIn);
    if (!parts || !wire)
        return std::nullopt;
    // wire starts with "http", so dropping its first 4 bytes and putting the scheme in front gives
    // the original scheme with the encoded rest.
    std::string result = scheme + wire->substr(4);
    if (parts->portExplicit && parts->port == 80) {
        // The stand-in's default port was dropped; it is not this scheme's default.
        size_t hostEnd = result.find('/', scheme.size() + 3);
        result.insert(hostEnd, ":80");
    }
    return result;
}

// One publish: the folder's entries sent one after another.
class PublishRun {
public:
    // Holds references to the caller's request, progress and stop, so the run must not outlive
    // them; Publish keeps it on its stack.
    PublishRun(const PublishRequest& request, const PublishProgress& progress, const PublishStop& stop)
        : m_request(request), m_progress(progress), m_stop(stop)
    {
    }

    PublishResult& Result() { return m_result; }

    // Always returns false, so callers can write "return Fail(...)"; an empty relative path gives
    // the bare reason.
    bool Fail(const std::string& relative, const std::string& why)
    {
        m_result.failedPath = relative;
        m_result.text = relative.empty() ? why : relative + ": " + why;
        return false;
    }

    // Once set, stopped stays true even if the stop function later returns false, and the result
    // text becomes "stopped".
    bool Stopped()
    {
        if (m_stop && m_stop()) {
            m_result.stopped = true;
            m_result.text = "stopped";
        }
        return m_result.stopped;
    }

    void SetTotal(uint64_t total) { m_total = total; }
    // Reports finished files' bytes plus the current file's bytes. For example, with 300 bytes
    // done and 40 sent of the next file, it reports 340 of the total.
    void Report(uint64_t current)
    {
        if (m_progress)
            m_progress(m_done + current, m_total);
    }
    // Called only after a whole file has arrived; Report(0) then shows the new total before the
    // next file starts.
    void Arrived(uint64_t size)
    {
        m_done += size;
        ++m_result.files;
        m_result.bytes += size;
        Report(0);
    }

    // Copies the files into the target folder.
    bool CopyTo(const std::string& folder, const std::string& target, const std::vector<PublishEntry>& entries);
    // Sends them over libcurl.
    bool Upload(const std::string& folder, const std::string& scheme, const std::string& base, UploadOptions options,
                const std::vector<PublishEntry>& entries);

private:
    // Copies one walked file to target; returns false after recording why.
    bool CopyFile(const std::string& source, const std::string& target, const PublishEntry& entry);
    // Opens a file of the map folder for reading, refusing anything but the regular file walked.
    int OpenSource(const std::string& path, const PublishEntry& entry);

    // The reference members need the caller's objects to stay alive for the whole run.
    const PublishRequest& m_request;
    const PublishProgress& m_progress;
    const PublishStop& m_stop;
    PublishResult m_result;
    // Total bytes of all files for progress; set through SetTotal before sending starts.
    uint64_t m_total = 0;
    uint64_t m_done = 0;
};

int PublishRun::OpenSource(const std::string& path, const PublishEntry& entry)
{
    // O_NOFOLLOW makes the open fail if the path is now a symbolic link. O_NONBLOCK keeps the open
    // from waiting if a pipe now stands at the path; the fstat below then refuses it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Fail(entry.relative, SystemText(errno));
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        Fail(entry.relative, "is no longer a regular file");
        return -1;
    }
    // A size other than the walked one fails the publish, because the progress total and the
    // transfer length were both planned from the walked size.
    if (static_cast<uint64_t>(info.st_size) != entry.size) {
        ::close(fd);
        Fail(entry.relative, "the file changed during the upload");
        return -1;
    }
    return fd;
}

// True when fstat fails or the size differs from the walked size at all, whether larger or
// smaller.
bool FileGrew(int fd, uint64_t size)
{
    struct stat info {};
    return ::fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) != size;
}

bool PublishRun::CopyFile(const std::string& source, const std::string& target, const PublishEntry& entry)
{
    int in = OpenSource(source, entry);
    if (in < 0)
        return false;
    const fs::path destination(target);
    // The temporary file sits in the target's own folder, so the final rename stays on one file
    // system. For example, "d/map.htm" gives "d/.map.htm.XXXXXX", whose Xs mkstemp replaces.
    std::string temporary = (destination.parent_path() / ("." + destination.filename().string() + ".XXXXXX")).string();
    int out = ::mkstemp(temporary.data());
    if (out < 0) {
        int error = errno;
        ::close(in);
        return Fail(entry.relative, SystemText(error));
    }
    std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
    uint64_t copied = 0;
    bool ok = true;
    std::string why;
    // The loop stops at the walked size, so a file that grew is not read past it; FileGrew catches
    // that change after the loop.
    while (ok && copied < entry.size) {
        if (Stopped()) {
            ok = false;
            break;
        }
        // Each read asks for at most the bytes still missing from the walked size, capped at one
        // buffer.
        ssize_t n = ::read(in, buffer.get(), static_cast<size_t>(std::min<uint64_t>(kCopyBuffer, entry.size - copied)));
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 before the walked size is reached means the file got shorter.
        if (n <= 0) {
            why = n == 0 ? "the file changed during the upload" : SystemText(errno);
            ok = false;
            break;
        }
        for (ssize_t written = 0; ok && written < n;) {
            ssize_t w = ::write(out, buffer.get() + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write of 0 bytes is reported as a full disk (ENOSPC).
                why = SystemText(w < 0 ? errno : ENOSPC);
                ok = false;
            } else {
                written += w;
            }
        }
        copied += static_cast<uint64_t>(n);
        Report(copied);
    }
    if (ok && FileGrew(in, entry.size)) {
        why = "the file changed during the upload";
        ok = false;
    }
    ::close(in);
    // mkstemp creates the file with mode 0600, so fchmod widens it to 0644; fsync writes the data
    // to disk before the rename makes it visible under the real name.
    ok = ok && ::fchmod(out, 0644) == 0 && ::fsync(out) == 0;
    if (ok && why.empty() && ::close(out) != 0) {
        why = SystemText(errno);
        ok = false;
    } else if (!ok) {
        // When stopped, the text stays "stopped", and errno is not used for a reason.
        if (why.empty() && !m_result.stopped)
            why = SystemText(errno);
        ::close(out);
    }
    // rename replaces an existing target in one step, so readers see either the old file or the
    // complete new one.
    if (ok && ::rename(temporary.c_str(), target.c_str()) != 0) {
        why = SystemText(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        // When stopped, Stopped has already set the result text, so Fail is skipped so as not to
        // overwrite it.
        return m_result.stopped ? false : Fail(entry.relative, why);
    }
    Arrived(entry.size);
    return true;
}

bool PublishRun::CopyTo(const std::string& folder, const std::string& target, const std::vector<PublishEntry>& entries)
{
    std::error_code ec;
    // The target may already exist; it only has to end up as a folder.
    fs::create_directories(target, ec);
    if (ec || !fs::is_directory(target, ec))
        return Fail("", target + ": " + (ec ? ec.message() : std::string("not a folder")));
    for (const PublishEntry& entry : entries) {
        if (Stopped())
            return false;
        const std::string destination = target + "/" + entry.relative;
        if (entry.folder) {
            // Walk order means the parent of each folder already exists here. An existing folder
            // is accepted, while an existing non-folder fails.
            if (::mkdir(destination.c_str(), 0755) != 0) {
                int error = errno;
                struct stat info {};
                if (error != EEXIST || ::stat(destination.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                    return Fail(entry.relative, error == EEXIST ? "a file is in the way of this folder" : SystemText(error));
            }
            continue;
        }
        if (!CopyFile(folder + "/" + entry.relative, destination, entry))
            return false;
    }
    return true;
}

bool PublishRun::Upload(const std::string& folder, const std::string& scheme, const std::string& base,
                        UploadOptions options, const std::vector<PublishEntry>& entries)
{
    // Only http and https check an HTTP status and create folders themselves; other schemes only
    // need the transfer to succeed.
    const bool http = scheme == "http" || scheme == "https";
    options.stopRequested = m_stop;
    options.onProgress = [this](uint64_t sent) { Report(sent); };
    // One session serves every entry, and its progress and stop callbacks lead back into this run.
    UploadSession session(std::move(options));
    if (!session.Ready())
        return Fail("", "the upload could not be set up");
    // Records the curl code and HTTP status, then sets the text: "stopped" for a stop, the
    // transport's text when nothing was exchanged, else "HTTP <status> <reason>", with the
    // Location added for a 3xx reply.
    auto failure = [&](const PublishEntry& entry, const UploadOutcome& outcome) {
        m_result.curlCode = outcome.curlCode;
        m_result.httpStatus = outcome.httpStatus;
        if (outcome.stopped) {
            m_result.stopped = true;
            m_result.text = "stopped";
            return false;
        }
        if (!outcome.transferred)
            return Fail(entry.relative, outcome.text);
        std::string text = "HTTP " + std::to_string(outcome.httpStatus) + " " + outcome.reason;
        if (outcome.httpStatus >= 300 && outcome.httpStatus < 400)
            text += " (Location: " + outcome.location + ")";
        return Fail(entry.relative, text);
    };
    for (const PublishEntry& entry : entries) {
        if (Stopped())
            return false;
        const std::string url = base + EncodedPath(entry.relative);
        if (entry.folder) {
            // Over ftp and sftp, folders are made with the files they hold.
            if (!http)
                continue;
            UploadOutcome outcome = session.MakeCollection(url + "/");
            // 405: the folder is there already.
            if (!outcome.transferred || (outcome.httpStatus != 201 && outcome.httpStatus != 405))
                return failure(entry, outcome);
            continue;
        }
        int fd = OpenSource(folder + "/" + entry.relative, entry);
        if (fd < 0)
            return false;
        // The content type comes from the relative path's extension.
        UploadOutcome outcome = session.SendFile(url, fd, entry.size, GetMimeTypeFromExtension(entry.relative));
        // The size is checked after the send and before close. A failed send is still reported as
        // a failed send, and "changed" is reported only when the transfer itself succeeded.
        const bool grew = FileGrew(fd, entry.size);
        ::close(fd);
        if (!outcome.transferred || (http && (outcome.httpStatus < 200 || outcome.httpStatus > 299)))
            return failure(entry, outcome);
        if (grew)
            return Fail(entry.relative, "the file changed during the upload");
        Arrived(entry.size);
    }
    return true;
}

// weakly_canonical resolves symbolic links in the part of each path that exists. Trailing slashes
// are then trimmed before the comparison.
bool IsWithin(const fs::path& inner, const fs::path& outer)
{
    std::error_code ec;
    fs::path a = fs::weakly_canonical(inner, ec);
    fs::path b = fs::weakly_canonical(outer, ec);
    std::string as = a.lexically_normal().string();
    std::string bs = b.lexically_normal().string();
    while (as.size() > 1 && as.back() == '/')
        as.pop_back();
    while (bs.size() > 1 && bs.back() == '/')
        bs.pop_back();
    // inner must equal outer or continue after it with '/'. For example, with outer "/srv/map",
    // "/srv/map/out" is within it and "/srv/map2" is not; an outer of "/" holds every absolute
    // path.
    return as == bs || (as.size() > bs.size() && as.compare(0, bs.size(), bs) == 0 && (bs == "/" || as[bs.size()] == '/'));
}

} // namespace

std::vector<PublishEntry> ListPublishEntries(const std::string& folder, std::string* error)
{
    std::vector<PublishEntry> entries;
    std::string why;
    if (!Walk(folder, "", entries, why)) {
        if (error)
            *error = why;
        return {};
    }
    // The top page last.
    auto last = std::find_if(entries.begin(), entries.end(),
                             [](const PublishEntry& entry) { return !entry.folder && entry.relative == kLastFile; });
    if (last != entries.end())
        std::rotate(last, last + 1, entries.end());
    return entries;
}

CPublishService::CPublishService() = default;

CPublishService::CPublishService(Options options) : m_options(std::move(options)) {}

PublishResult CPublishService::Publish(const PublishRequest& request, const PublishProgress& progress,
                                       const PublishStop& stop) const
{
    PublishRun run(request, progress, stop);
    PublishResult& result = run.Result();
    const std::vector<PublishSite> sites = LoadPublishSites(m_options.store);
    const std::optional<PublishSite> site = FindPublishSite(sites, request.site);
    const std::string scheme = site ? PublishSiteScheme(site->url) : std::string();
    const std::vector<std::string> offered =
        m_options.offeredSchemes.empty() ? OfferedUploadSchemes() : m_options.offeredSchemes;
    // The site must exist, its scheme must be one this system offers, and CheckPublishSite must
    // return an empty text; otherwise the result is marked unavailable and nothing is listed or
    // sent.
    if (!site || std::find(offered.begin(), offered.end(), scheme) == offered.end() || !CheckPublishSite(*site, {}).empty()) {
        result.unavailable = true;
        result.text = site ? "this system cannot upload to " + scheme + " addresses" : "no such site";
        return result;
    }
    LogPrintf(LOG_DETAIL, "Publish: %s to the site %s\n", request.folder.c_str(), site->name.c_str());

    std::string why;
    std::vector<PublishEntry> entries = ListPublishEntries(request.folder, &why);
    // An empty map folder gives no error and no entries, so the run goes on and finishes with ok
    // set.
    if (!why.empty()) {
        result.text = why;
        return result;
    }
    uint64_t total = 0;
    for (const PublishEntry& entry : entries)
        total += entry.size;
    run.SetTotal(total);

    std::string password;
    if (scheme == "file") {
        std::optional<std::string> target = FileUrlToPath(site->url);
        // The address must give an absolute path; a relative or empty one is refused before
        // anything is copied.
        if (!target || target->empty() || target->front() != '/') {
            run.Fail("", "the site's address names no absolute folder");
            return result;
        }
        // A target equal to the map folder or inside it is refused, so the copy never writes into
        // the folder being published.
        if (IsWithin(*target, request.folder)) {
            run.Fail("", "the site's folder " + *target + " is the map folder or inside it");
            return result;
        }
        result.ok = run.CopyTo(request.folder, *target, entries);
    } else {
        const std::string host = PublishSiteHost(site->url);
        UploadOptions options;
        options.user = site->user;
        // The dialog's one-time password comes first; publish.netrc is read only when it is empty.
        password = request.password;
        if (password.empty()) {
            std::string error;
            std::optional<PublishCredential> credential = LookupPublishCredential(
                host, site->user, &error, m_options.netrcPath.empty() ? GetPublishNetrcPath() : m_options.netrcPath);
            if (!credential) {
                run.Fail("", error);
                return result;
            }
            // The lookup returns the site's user when one is set, else the netrc entry's login.
            options.user = credential->user;
            password = credential->password;
        }
        options.password = password;
        options.connectTimeout = m_options.connectTimeout;
        options.idleTimeout = m_options.idleTimeout;
        // Whether a password is present and whether the site allows a plain password both go into
        // the plan, which PlanUpload may turn into a refusal.
        UploadTarget target{scheme, host, !password.empty(), (site->flags & kPublishPlainPassword) != 0,
                            m_options.home.empty() ? GetHomeFolder() : m_options.home};
        // The callback tells PlanUpload whether a given path is a regular file.
        options.plan = PlanUpload(target, [](const std::string& path) {
            std::error_code ec;
            return fs::is_regular_file(path, ec);
        });
        std::optional<std::string> base = WireBase(site->url, scheme);
        // A plan refusal is checked first, so its reason is reported even when the address is also
        // not valid.
        if (!options.plan.refusal.empty()) {
            run.Fail("", "nothing was sent: " + options.plan.refusal);
        } else if (!base) {
            run.Fail("", "the site's address is not valid");
        } else {
            result.ok = run.Upload(request.folder, scheme, *base, std::move(options), entries);
        }
    }
    // Every occurrence of the password used, and of the dialog's password, becomes "****" in the
    // text before it is logged or returned. An empty password (file copies) leaves the text
    // unchanged.
    result.text = MaskPassword(MaskPassword(result.text, password), request.password);
    if (!result.ok)
        LogPrintf(LOG_ERRORS, "Publish: failed after %llu files: %s\n", static_cast<unsigned long long>(result.files),
                  result.text.c_str());
    return result;
}
