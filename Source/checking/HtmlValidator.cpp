// The markup checker's parse: which catalogue and mode, the page's private UTF-8 copy, the
// parser program's run and the replay of its events.
#include "checking/HtmlValidator.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "checking/CheckerRegistry.h"
#include "checking/MarkupCopy.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/TempFiles.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"
#include "platform/sgml/SgmlParserClient.h"
#include "platform/sgml/SgmlProlog.h"

namespace {

// The parser programs of the process and how they are run: the document type parser and the
// HTML5 parser, each a client that owns one running program. Page checks run one at a time
// today, so one pair serves every checking thread.
struct ParserProgram {
    std::mutex mutex;
    MarkupParserSetup setup;
    std::shared_ptr<SgmlParserClient> documentType;
    std::shared_ptr<SgmlParserClient> html5;
};

ParserProgram& TheParserProgram()
{
    static ParserProgram s_program;
    return s_program;
}

// Runs one parse; the client serialises parses of several threads itself.
SgmlParseAnswer RunParse(SgmlParseRequest& request)
{
    ParserProgram& program = TheParserProgram();
    std::shared_ptr<SgmlParserClient> client;
    {
        std::lock_guard<std::mutex> lock(program.mutex);
        bool html5 = request.mode == SgmlParseMode::Html5;
        std::shared_ptr<SgmlParserClient>& held = html5 ? program.html5 : program.documentType;
        if (!held) {
            std::string path = program.setup.program.empty() ? FindMarkupParserProgram() : program.setup.program;
            held = std::make_shared<SgmlParserClient>(path, kSgmlAnswerMargin,
                                                      html5 ? SgmlServerKind::Html5 : SgmlServerKind::DocumentType);
        }
        client = held;
        request.timeLimitMs = program.setup.timeLimitMs;
        request.streamCap = program.setup.streamCap;
        request.keepDtd = program.setup.keepDtd;
    }
    return client->Parse(request);
}

// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bytes.clear();
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ::close(fd);
            return got == 0;
        }
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

bool WriteWholeFile(const std::string& path, std::string_view text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (ok && !text.empty()) {
        ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0 && errno == EINTR)
            continue;
        ok = put > 0;
        if (ok)
            text.remove_prefix(static_cast<size_t>(put));
    }
    return ::close(fd) == 0 && ok;
}

// The page's copy in a private folder of its own, removed with the folder on every path.
class PrivateCopy {
public:
    PrivateCopy() = default;
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;
    ~PrivateCopy() { Remove(); }

    // False, logged, when it cannot be made.
    bool Make(std::string_view text)
    {
        std::string base = GetProcessTempFolder();
        if (!base.empty() && base.back() == '/')
            base.pop_back();
        if (int error = MakePrivateFolder(base, "sgml", m_folder); error != 0) {
            LogPrintf(LOG_ERRORS, "CHtmlValidator: no private folder below %s (error %d)\n", base.c_str(), error);
            m_folder.clear();
            return false;
        }
        m_path = m_folder + "/page";
        if (!WriteWholeFile(m_path, text)) {
            LogPrintf(LOG_ERRORS, "CHtmlValidator: the copy %s cannot be written (error %d)\n", m_path.c_str(), errno);
            return false;
        }
        return true;
    }
    const std::string& Path() const { return m_path; }
    void Remove()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        if (!m_folder.empty())
            ::rmdir(m_folder.c_str());
        m_path.clear();
        m_folder.clear();
    }

private:
    std::string m_folder;
    std::string m_path;
};

const char* OutcomeText(SgmlParseOutcome outcome)
{
    switch (outcome) {
    case SgmlParseOutcome::Completed:
        return "completed";
    case SgmlParseOutcome::TimeLimit:
        return "stopped at the time limit";
    case SgmlParseOutcome::StreamCap:
        return "stopped at the stream cap";
    case SgmlParseOutcome::NotRun:
        return "did not run";
    case SgmlParseOutcome::Failed:
        break;
    }
    return "failed";
}

} // namespace

CHtmlValidator::CHtmlValidator(CValidator& creator) : CValidator(creator) {}

uint32_t CHtmlValidator::GetElementTextType(std::string_view name)
{
    static constexpr std::array<std::string_view, 18> kNotProse = {
        "head",   "title",    "link",     "meta",   "script", "style", "img",  "input", "select",
        "option", "optgroup", "textarea", "button", "fieldset", "legend", "code", "samp", "address"};
    static constexpr std::array<std::string_view, 12> kBlock = {"body", "div", "p",  "td", "h1", "h2",
                                                                "h3",   "h4",  "h5", "h6", "li", "br"};
    for (std::string_view n : kNotProse)
        if (n == name)
            return CTextAnalysis::kNotProse;
    for (std::string_view n : kBlock)
        if (n == name)
            return CTextAnalysis::kBlock;
    return CTextAnalysis::kInline;
}

bool CHtmlValidator::IsXmlDocument() const
{
    const CPage* page = GetPage();
    if (page == nullptr)
        return false;
    std::string_view doctype = page->GetDocType().view();
    bool xmlFlag = page->HasFlag(kPageXml);
    if (xmlFlag && FindNoCase(doctype, "DTD HTML"))
        return false;
    if (xmlFlag)
        return true;
    for (std::string_view kind : {"XHTML", "MathML", "SVG", "SMIL"})
        if (FindNoCase(doctype, kind))
            return true;
    std::string_view type = page->GetContentType().view();
    for (std::string_view xmlType : {"application/xhtml+xml", "application/xml", "text/xml", "text/xhtml"})
        if (FindNoCase(type, xmlType))
            return true;
    return false;
}

bool CHtmlValidator::IsHtml5Document(std::string_view decoded) const
{
    const CPage* page = GetPage();
    if (page != nullptr) {
        std::string_view type = page->GetContentType().view();
        for (std::string_view xmlType : {"application/xhtml+xml", "application/xml", "text/xml", "text/xhtml"})
            if (FindNoCase(type, xmlType))
                return false;
    }
    return NamesNoDocumentTypeDefinition(decoded);
}

void CHtmlValidator::ParseMimeType(const std::string& path, std::string_view /*mimeType*/)
{
    const CPrefs& prefs = GetGlobalPrefs();
    const std::string& schemas = prefs.schemasLocation == 2 ? prefs.dataSchemasFolder : prefs.schemasFolder;
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) {
        LogPrintf(LOG_ERRORS, "CHtmlValidator: %s cannot be read (error %d)\n", path.c_str(), errno);
        return;
    }
    const CPage* page = GetPage();
    const char* url = page != nullptr ? page->GetUrl().c_str() : path.c_str();
    std::string decoded = DecodeMarkupPage(bytes, page != nullptr ? page->GetCharset().view() : std::string_view());
    bytes = std::string();

    SgmlParseRequest request;
    ReplayOptions options;
    MarkupCopy copy;
    if (IsHtml5Document(decoded)) {
        request.mode = SgmlParseMode::Html5;
        options.lineCount = static_cast<uint32_t>(
            std::min<size_t>(std::count(decoded.begin(), decoded.end(), '\n') + 2, UINT32_MAX));
        request.text = std::move(decoded);
    } else {
        request.mode = IsXmlDocument() ? SgmlParseMode::Xml : SgmlParseMode::Sgml;
        request.catalogue = schemas + (request.mode == SgmlParseMode::Xml ? "sgml-lib/xml.soc" : "sgml-lib/sgml.soc");
        copy = MakeMarkupCopy(std::move(decoded), request.mode);
        if (copy.standIn)
            request.warnings.push_back("no-valid");
        options.shift = copy.shift;
        options.standIn = copy.standIn;
        options.doctypeName = copy.doctypeName;
        options.declarationEnd = copy.declarationEnd;
        options.lineCount = static_cast<uint32_t>(
            std::min<size_t>(std::count(copy.text.begin(), copy.text.end(), '\n') + 2, UINT32_MAX));
        if (request.mode == SgmlParseMode::Sgml)
            options.source = copy.text;
    }
    options.mode = request.mode;

    // A parse that never started (the program could not be started or reached, or refused the
    // request) is tried once more with a fresh program.
    SgmlParseAnswer answer;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (request.mode == SgmlParseMode::Html5) {
            answer = RunParse(request);
        } else {
            PrivateCopy file;
            if (file.Make(copy.text)) {
                request.copy = file.Path();
                answer = RunParse(request);
            } else {
                answer = SgmlParseAnswer();
                answer.outcome = SgmlParseOutcome::NotRun;
                answer.detail = std::string("no private copy of the page could be written: ") + std::strerror(errno);
            }
        }
        if (answer.outcome != SgmlParseOutcome::NotRun)
            break;
        LogPrintf(LOG_ERRORS, "CHtmlValidator: the parse of %s did not run (attempt %d): %s\n", url, attempt + 1,
                  answer.detail.c_str());
    }
    // The page's text is no longer needed by the parser; the replay may start further parses
    // (embedded pages).
    request.text = std::string();
    if (answer.outcome == SgmlParseOutcome::NotRun) {
        RaiseNotParsed(answer.detail);
        return;
    }

    SgmlReplayResult replay = Replay(answer.stream, options);
    if (answer.outcome != SgmlParseOutcome::Completed || !replay.complete) {
        LogPrintf(LOG_ERRORS, "CHtmlValidator: the parse of %s %s: %s%s%s (exit %d, signal %d)\n", url,
                  OutcomeText(answer.outcome), answer.detail.c_str(),
                  answer.detail.empty() || replay.problem.empty() ? "" : "; ", replay.problem.c_str(),
                  answer.exitStatus, answer.signal);
        if (GetParseState() == ParseNormal)
            SetParseState(ParseMarkupGivenUp);
    }
}

std::string FindMarkupParserProgram()
{
    constexpr const char* kProgram = "quorvale-sgml";
    std::string folder = GetGlobalPrefs().installFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::string installed = folder + kProgram;
    std::string beside = GetProgramFolder() + kProgram;
    // Where neither can run, the install folder's is the one to name.
    if ((folder.empty() || ::access(installed.c_str(), X_OK) != 0) && ::access(beside.c_str(), X_OK) == 0)
        return beside;
    return folder.empty() ? beside : installed;
}

MarkupParserSetup GetMarkupParserSetup()
{
    ParserProgram& program = TheParserProgram();
    std::lock_guard<std::mutex> lock(program.mutex);
    return program.setup;
}

void SetMarkupParserSetup(MarkupParserSetup setup)
{
    ParserProgram& program = TheParserProgram();
    // Stopped outside the lock.
    std::shared_ptr<SgmlParserClient> endedDocumentType;
    std::shared_ptr<SgmlParserClient> endedHtml5;
    {
        std::lock_guard<std::mutex> lock(program.mutex);
        if (setup.program != program.setup.program) {
            endedDocumentType = std::move(program.documentType);
            endedHtml5 = std::move(program.html5);
        }
        program.setup = std::move(setup);
    }
}

void RegisterHtmlValidator()
{
    RegisterChecker("html", [](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<CHtmlValidator>(creator);
    });
}
