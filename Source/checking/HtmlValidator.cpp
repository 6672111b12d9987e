// The markup checker's parse: which catalogue and mode, the page's private UTF-8 copy, the
// parser program's run and the replay of its events.
#include "checking/HtmlValidator.h"

#include <array>
#include <deque>
#include <optional>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unistd.h>

#include "checking/CheckerRegistry.h"
#include "checking/MarkupCopy.h"
#include "crawl/Page.h"
#include "foundation/DebugLog.h"
#include "foundation/MiscUtil.h"
#include "foundation/Prefs.h"
#include "foundation/RunState.h"
#include "foundation/TempFiles.h"
#include "platform/FileContents.h"
#include "platform/Process.h"
#include "platform/TempFolder.h"
#include "platform/sgml/SgmlParserClient.h"
#include "platform/sgml/SgmlProlog.h"

namespace {

// The parser programs of the process and how they are run: the document type parser and the
// HTML5 parser, each a client that owns one running program. The crawl loop's page checks share
// this pair; a worker preparing pages ahead of the loop keeps a pair of its own (WorkerClients).
struct ParserProgram {
    std::mutex mutex;
    MarkupParserSetup setup;
    // Bumped whenever the setup changes, so that the workers' own clients are made anew.
    uint64_t generation = 1;
    std::shared_ptr<SgmlParserClient> documentType;
    std::shared_ptr<SgmlParserClient> html5;
};

ParserProgram& TheParserProgram()
{
    static ParserProgram s_program;
    return s_program;
}

std::shared_ptr<SgmlParserClient> MakeClient(const MarkupParserSetup& setup, bool html5)
{
    std::string path = setup.program.empty() ? FindMarkupParserProgram() : setup.program;
    return std::make_shared<SgmlParserClient>(path, kSgmlAnswerMargin,
                                              html5 ? SgmlServerKind::Html5 : SgmlServerKind::DocumentType);
}

// The request's limits from the setup.
void ApplySetup(SgmlParseRequest& request, const MarkupParserSetup& setup)
{
    request.timeLimitMs = setup.timeLimitMs;
    request.streamCap = setup.streamCap;
    request.keepDtd = setup.keepDtd;
}

// Runs one parse; the client serialises parses of several threads itself.
SgmlParseAnswer RunParse(SgmlParseRequest& request, const std::function<bool()>& stopped)
{
    ParserProgram& program = TheParserProgram();
    std::shared_ptr<SgmlParserClient> client;
    {
        std::lock_guard<std::mutex> lock(program.mutex);
        bool html5 = request.mode == SgmlParseMode::Html5;
        std::shared_ptr<SgmlParserClient>& held = html5 ? program.html5 : program.documentType;
        if (!held)
            held = MakeClient(program.setup, html5);
        client = held;
        ApplySetup(request, program.setup);
    }
    return client->Parse(request, stopped);
}

// The parser programs of one worker thread, kept from page to page while the thread lives (each
// program ends with the thread that started it).
struct WorkerClients {
    uint64_t generation = 0;
    std::shared_ptr<SgmlParserClient> documentType;
    std::shared_ptr<SgmlParserClient> html5;
};

SgmlParseAnswer RunWorkerParse(SgmlParseRequest& request, const std::function<bool()>& stopped)
{
    thread_local WorkerClients t_clients;
    ParserProgram& program = TheParserProgram();
    MarkupParserSetup setup;
    {
        std::lock_guard<std::mutex> lock(program.mutex);
        setup = program.setup;
        if (t_clients.generation != program.generation)
            t_clients = WorkerClients{program.generation, nullptr, nullptr};
    }
    bool html5 = request.mode == SgmlParseMode::Html5;
    std::shared_ptr<SgmlParserClient>& held = html5 ? t_clients.html5 : t_clients.documentType;
    if (!held)
        held = MakeClient(setup, html5);
    ApplySetup(request, setup);
    return held->Parse(request, stopped);
}

// Parses made ahead of page checks, until a check asks for exactly that parse. An answer is a
// function of its request alone (the copy's path aside, which the parse does not report), so any
// check asking the same gets it. Only completed parses are kept, at most kMaxPrepared. While the
// loop checks with several threads, as many of them as it has threads are kept mirrored already:
// a root built ahead, holding the page's model, instead of the answer.
constexpr size_t kMaxPrepared = 64;

struct PreparedParse {
    SgmlParseMode mode;
    std::string catalogue;
    std::string text; // the page (HTML5) or its copy
    std::vector<std::string> warnings;
    uint32_t timeLimitMs;
    uint32_t streamCap;
    bool keepDtd;
    SgmlParseAnswer answer;
    std::unique_ptr<CValidator> model;

    bool Answers(const SgmlParseRequest& request, std::string_view parsed) const
    {
        return mode == request.mode && catalogue == request.catalogue && warnings == request.warnings &&
               timeLimitMs == request.timeLimitMs && streamCap == request.streamCap && keepDtd == request.keepDtd &&
               text == parsed;
    }
};

struct PreparedParses {
    std::mutex mutex;
    std::deque<PreparedParse> parses; // oldest first
    size_t maxModels = 0;             // the loop's threads while it has more than one
    size_t building = 0;              // models being mirrored on workers
};

// What a check takes of a prepared parse: the answer, or the page mirrored ahead.
struct TakenParse {
    SgmlParseAnswer answer;
    std::unique_ptr<CValidator> model;
};

PreparedParses& ThePreparedParses()
{
    static PreparedParses s_prepared;
    return s_prepared;
}

// The prepared parse of the request, taken out of the store.
std::optional<TakenParse> TakePrepared(const SgmlParseRequest& request, std::string_view parsed)
{
    PreparedParses& prepared = ThePreparedParses();
    std::lock_guard<std::mutex> lock(prepared.mutex);
    for (auto it = prepared.parses.begin(); it != prepared.parses.end(); ++it) {
        if (it->Answers(request, parsed)) {
            TakenParse taken{std::move(it->answer), std::move(it->model)};
            prepared.parses.erase(it);
            return taken;
        }
    }
    return std::nullopt;
}

// A place for one model being mirrored ahead, counted with those kept until it is stored.
class ModelPlace {
public:
    ModelPlace()
    {
        PreparedParses& prepared = ThePreparedParses();
        std::lock_guard<std::mutex> lock(prepared.mutex);
        size_t models = prepared.building;
        for (const PreparedParse& parse : prepared.parses)
            models += parse.model != nullptr ? 1 : 0;
        m_held = models < prepared.maxModels;
        if (m_held)
            ++prepared.building;
    }
    ~ModelPlace()
    {
        if (!m_held)
            return;
        PreparedParses& prepared = ThePreparedParses();
        std::lock_guard<std::mutex> lock(prepared.mutex);
        --prepared.building;
    }
    ModelPlace(const ModelPlace&) = delete;
    ModelPlace& operator=(const ModelPlace&) = delete;
    bool Held() const { return m_held; }

private:
    bool m_held = false;
};

void StorePrepared(const SgmlParseRequest& request, std::string parsed, SgmlParseAnswer answer,
                   std::unique_ptr<CValidator> model)
{
    PreparedParses& prepared = ThePreparedParses();
    // A model pushed out is freed after the lock.
    std::unique_ptr<CValidator> dropped;
    {
        std::lock_guard<std::mutex> lock(prepared.mutex);
        if (prepared.parses.size() >= kMaxPrepared) {
            dropped = std::move(prepared.parses.front().model);
            prepared.parses.pop_front();
        }
        prepared.parses.push_back(PreparedParse{request.mode, request.catalogue, std::move(parsed), request.warnings,
                                                request.timeLimitMs, request.streamCap, request.keepDtd,
                                                std::move(answer), std::move(model)});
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
    case SgmlParseOutcome::Stopped:
        return "was stopped";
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
    return page != nullptr &&
           IsXmlMarkup(page->GetDocType().view(), page->HasFlag(kPageXml), page->GetContentType().view());
}

bool CHtmlValidator::IsXmlMarkup(std::string_view doctype, bool xmlFlag, std::string_view contentType)
{
    if (xmlFlag && FindNoCase(doctype, "DTD HTML"))
        return false;
    if (xmlFlag)
        return true;
    for (std::string_view kind : {"XHTML", "MathML", "SVG", "SMIL"})
        if (FindNoCase(doctype, kind))
            return true;
    for (std::string_view xmlType : {"application/xhtml+xml", "application/xml", "text/xml", "text/xhtml"})
        if (FindNoCase(contentType, xmlType))
            return true;
    return false;
}

bool CHtmlValidator::IsHtml5Document(std::string_view decoded) const
{
    const CPage* page = GetPage();
    return IsHtml5Markup(decoded, page != nullptr ? page->GetContentType().view() : std::string_view());
}

bool CHtmlValidator::IsHtml5Markup(std::string_view decoded, std::string_view contentType)
{
    for (std::string_view xmlType : {"application/xhtml+xml", "application/xml", "text/xml", "text/xhtml"})
        if (FindNoCase(contentType, xmlType))
            return false;
    return NamesNoDocumentTypeDefinition(decoded);
}

void CHtmlValidator::MarkupParse::Build(std::string decoded, std::string_view contentType, bool xml,
                                        const std::string& schemas)
{
    if (IsHtml5Markup(decoded, contentType)) {
        request.mode = SgmlParseMode::Html5;
        options.lineCount = static_cast<uint32_t>(
            std::min<size_t>(std::count(decoded.begin(), decoded.end(), '\n') + 2, UINT32_MAX));
        request.text = std::move(decoded);
    } else {
        request.mode = xml ? SgmlParseMode::Xml : SgmlParseMode::Sgml;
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
    std::lock_guard<std::mutex> lock(TheParserProgram().mutex);
    ApplySetup(request, TheParserProgram().setup);
}

std::string_view CHtmlValidator::MarkupParse::Parsed() const
{
    return request.mode == SgmlParseMode::Html5 ? std::string_view(request.text) : std::string_view(copy.text);
}

SgmlParseAnswer CHtmlValidator::MarkupParse::Run(bool onWorker, const std::function<bool()>& stopped)
{
    SgmlParseAnswer answer;
    if (request.mode == SgmlParseMode::Html5)
        return onWorker ? RunWorkerParse(request, stopped) : RunParse(request, stopped);
    PrivateCopy file;
    if (file.Make(copy.text)) {
        request.copy = file.Path();
        answer = onWorker ? RunWorkerParse(request, stopped) : RunParse(request, stopped);
        request.copy.clear();
    } else {
        answer.outcome = SgmlParseOutcome::NotRun;
        answer.detail = std::string("no private copy of the page could be written: ") + std::strerror(errno);
    }
    return answer;
}

namespace {

// The document type declaration the link extractor will record for a page, as far as the page's
// markup path depends on it: the first "<!DOCTYPE ...>" of the text.
std::string_view GuessDocType(std::string_view text)
{
    size_t start = 0;
    for (;;) {
        start = text.find("<!", start);
        if (start == std::string_view::npos)
            return {};
        if (StartsWithNoCase(text.substr(start + 2), "doctype"))
            break;
        start += 2;
    }
    size_t end = text.find('>', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start + 1);
}

} // namespace

void CHtmlValidator::PrepareParse(const FetchedPageFacts& facts)
{
    if (GetKindFromMimeType(facts.mimeType) != "html")
        return;
    const CPrefs& prefs = GetGlobalPrefs();
    std::string schemas = prefs.schemasLocation == 2 ? prefs.dataSchemasFolder : prefs.schemasFolder;
    std::string bytes;
    if (ReadFileContents(facts.file, bytes) != 0)
        return;
    std::string decoded = DecodeMarkupPage(bytes, facts.charset);
    bytes = std::string();
    // The link extractor marks a page XML for an XML declaration or an "xmlns" anywhere.
    bool xmlFlag = decoded.find("<?xml") != std::string::npos || decoded.find("xmlns") != std::string::npos;
    bool xml = IsXmlMarkup(GuessDocType(decoded), xmlFlag, facts.contentType);
    MarkupParse parse;
    parse.Build(std::move(decoded), facts.contentType, xml, schemas);
    SgmlParseAnswer answer = parse.Run(true, facts.stopped);
    if (answer.outcome != SgmlParseOutcome::Completed)
        return;
    // Taken before the replay, which lets the page's text go.
    std::string parsed(parse.Parsed());
    std::unique_ptr<CValidator> model;
    // The place is given back once the model is stored (or not made).
    ModelPlace place;
    if (place.Held() && !facts.stopped())
        model = MirrorAhead(parse, answer, facts.file);
    if (model != nullptr)
        answer = SgmlParseAnswer();
    StorePrepared(parse.request, std::move(parsed), std::move(answer), std::move(model));
}

std::unique_ptr<CValidator> CHtmlValidator::MirrorAhead(MarkupParse& parse, const SgmlParseAnswer& answer,
                                                        const std::string& name)
{
    // The steps of a page check up to its markup: a fresh model with "doc" open, this checker
    // its root's child.
    auto root = std::make_unique<CValidator>();
    root->BeginAhead();
    try {
        root->NewModel();
        root->OpenElement("doc", 1, 1, CTextAnalysis::kNotProse);
        CHtmlValidator checker(*root);
        root->RunAheadChild(checker, [&] { checker.ReplayAnswer(parse, answer, name.c_str()); });
    } catch (CError* e) {
        CErrorHolder held(e);
        return nullptr;
    } catch (const std::exception& e) {
        LogPrintf(LOG_ERRORS, "CHtmlValidator: %s not mirrored ahead: %s\n", name.c_str(), e.what());
        return nullptr;
    }
    if (root->IsAheadSpoilt())
        return nullptr;
    return root;
}

void CHtmlValidator::ForgetPreparedParses()
{
    PreparedParses& prepared = ThePreparedParses();
    // The models go after the lock.
    std::deque<PreparedParse> dropped;
    {
        std::lock_guard<std::mutex> lock(prepared.mutex);
        dropped.swap(prepared.parses);
    }
}

void CHtmlValidator::SetPreparedModels(size_t models)
{
    PreparedParses& prepared = ThePreparedParses();
    std::lock_guard<std::mutex> lock(prepared.mutex);
    prepared.maxModels = models;
}

void CHtmlValidator::ParseMimeType(const std::string& path, std::string_view /*mimeType*/)
{
    const CPrefs& prefs = GetGlobalPrefs();
    const std::string& schemas = prefs.schemasLocation == 2 ? prefs.dataSchemasFolder : prefs.schemasFolder;
    std::string bytes;
    if (int error = ReadFileContents(path, bytes); error != 0) {
        LogPrintf(LOG_ERRORS, "CHtmlValidator: %s cannot be read (error %d)\n", path.c_str(), error);
        return;
    }
    const CPage* page = GetPage();
    const char* url = page != nullptr ? page->GetUrl().c_str() : path.c_str();
    std::string decoded = DecodeMarkupPage(bytes, page != nullptr ? page->GetCharset().view() : std::string_view());
    bytes = std::string();

    MarkupParse parse;
    parse.Build(std::move(decoded), page != nullptr ? page->GetContentType().view() : std::string_view(),
                IsXmlDocument(), schemas);
    SgmlParseRequest& request = parse.request;

    // A parse that never started (the program could not be started or reached, or refused the
    // request) is tried once more with a fresh program. One made ahead of the check is taken, and
    // so is the page mirrored ahead from it where this check would mirror it from the same state.
    SgmlParseAnswer answer;
    bool prepared = false;
    if (std::optional<TakenParse> taken = TakePrepared(request, parse.Parsed())) {
        if (taken->model == nullptr) {
            answer = std::move(taken->answer);
            prepared = true;
        } else if (typeid(*this) == typeid(CHtmlValidator) && CanTakeAheadModel(*taken->model)) {
            TakeAheadModel(*taken->model, *this);
            return;
        }
    }
    if (!prepared) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            answer = parse.Run(false, [] { return IsStoppingOrExiting(GetRunState()); });
            if (answer.outcome != SgmlParseOutcome::NotRun)
                break;
            LogPrintf(LOG_ERRORS, "CHtmlValidator: the parse of %s did not run (attempt %d): %s\n", url, attempt + 1,
                      answer.detail.c_str());
        }
    }
    ReplayAnswer(parse, answer, url);
}

void CHtmlValidator::ReplayAnswer(MarkupParse& parse, const SgmlParseAnswer& answer, const char* url)
{
    const ReplayOptions& options = parse.options;
    // The page's text is no longer needed by the parser; the replay may start further parses
    // (embedded pages).
    parse.request.text = std::string();
    // A stop ended the parse: the page's check ends here, and the crawl leaves the page unvisited.
    if (answer.outcome == SgmlParseOutcome::Stopped)
        throw new CSilentError(QV_SOURCE_FILE, __LINE__);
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
            ++program.generation;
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
