// The markup checker's parse: which catalogue and mode, the page's private UTF-8 copy, the
// parser program's run and the replay of its events.
#include "checking/HtmlValidator.h"

#include <array>
#include <cerrno>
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
#include "platform/FileContents.h"
#include "platform/TempFolder.h"
#include "platform/sgml/SgmlParserClient.h"

namespace {

// The one parser program of the process and how it is run.
struct ParserProgram {
    std::mutex mutex;
    MarkupParserSetup setup;
    std::shared_ptr<SgmlParserClient> client;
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
        if (!program.client)
            program.client = std::make_shared<SgmlParserClient>(program.setup.program);
        client = program.client;
        request.timeLimitMs = program.setup.timeLimitMs;
        request.streamCap = program.setup.streamCap;
        request.keepDtd = program.setup.keepDtd;
    }
    return client->Parse(request);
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

void CHtmlValidator::ParseMimeType(const std::string& path, std::string_view /*mimeType*/)
{
    const CPrefs& prefs = GetGlobalPrefs();
    const std::string& schemas = prefs.schemasLocation == 2 ? prefs.dataSchemasFolder : prefs.schemasFolder;
    SgmlParseRequest request;
    request.mode = IsXmlDocument() ? SgmlParseMode::Xml : SgmlParseMode::Sgml;
    request.catalogue = schemas + (request.mode == SgmlParseMode::Xml ? "sgml-lib/xml.soc" : "sgml-lib/sgml.soc");

    std::string bytes;
    if (int error = ReadFileContents(path, bytes); error != 0) {
        LogPrintf(LOG_ERRORS, "CHtmlValidator: %s cannot be read (error %d)\n", path.c_str(), error);
        return;
    }
    const CPage* page = GetPage();
    std::string decoded = DecodeMarkupPage(bytes, page != nullptr ? page->GetCharset().view() : std::string_view());
    bytes = std::string();
    MarkupCopy copy = MakeMarkupCopy(std::move(decoded), request.mode);
    if (copy.standIn)
        request.warnings.push_back("no-valid");
    ReplayOptions options;
    options.shift = copy.shift;
    options.standIn = copy.standIn;
    options.doctypeName = copy.doctypeName;
    options.declarationEnd = copy.declarationEnd;
    options.mode = request.mode;
    options.lineCount = static_cast<uint32_t>(std::min<size_t>(
        std::count(copy.text.begin(), copy.text.end(), '\n') + 2, UINT32_MAX));

    PrivateCopy file;
    SgmlParseAnswer answer;
    if (file.Make(copy.text)) {
        request.copy = file.Path();
        answer = RunParse(request);
    } else {
        answer.detail = "no copy of the page";
    }
    // The parse has read the copy; the replay may start further parses (embedded pages).
    file.Remove();
    copy.text = std::string();

    SgmlReplayResult replay = Replay(answer.stream, options);
    if (answer.outcome != SgmlParseOutcome::Completed || !replay.complete) {
        LogPrintf(LOG_ERRORS, "CHtmlValidator: the parse of %s %s: %s%s%s\n",
                  page != nullptr ? page->GetUrl().c_str() : path.c_str(), OutcomeText(answer.outcome),
                  answer.detail.c_str(), answer.detail.empty() || replay.problem.empty() ? "" : "; ",
                  replay.problem.c_str());
        if (GetParseState() == ParseNormal)
            SetParseState(ParseMarkupGivenUp);
    }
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
    std::shared_ptr<SgmlParserClient> ended; // stopped outside the lock
    {
        std::lock_guard<std::mutex> lock(program.mutex);
        if (setup.program != program.setup.program)
            ended = std::move(program.client);
        program.setup = std::move(setup);
    }
}

void RegisterHtmlValidator()
{
    RegisterChecker("html", [](CValidator& creator) -> std::unique_ptr<CValidator> {
        return std::make_unique<CHtmlValidator>(creator);
    });
}
