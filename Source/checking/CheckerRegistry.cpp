// The kind-to-factory table and the site model's checking seam.
#include "checking/CheckerRegistry.h"

#include <map>
#include <memory>
#include <string>

#include "checking/CssValidator.h"
#include "checking/HtmlValidator.h"
#include "checking/IFilterValidator.h"
#include "checking/ImgValidator.h"
#include "checking/MediaValidator.h"
#include "checking/ModelDisposal.h"
#include "checking/SwfValidator.h"
#include "checking/Validator.h"
#include "checking/script/JscriptValidator.h"
#include "crawl/ModelHooks.h"
#include "foundation/DebugLog.h"

namespace {

std::map<std::string, CheckerFactory, std::less<>>& Registry()
{
    // A function-local static is built on first use, so registration functions find the map ready
    // whenever they run. std::less<> lets find take a string_view without building a std::string.
    static std::map<std::string, CheckerFactory, std::less<>> s_registry;
    return s_registry;
}

} // namespace

void RegisterChecker(std::string_view kind, CheckerFactory factory)
{
    // An empty factory removes the kind; removing a kind that is not registered does nothing.
    if (factory)
        Registry().insert_or_assign(std::string(kind), std::move(factory));
    else if (auto found = Registry().find(kind); found != Registry().end())
        Registry().erase(found);
}

const CheckerFactory* FindChecker(std::string_view kind)
{
    auto found = Registry().find(kind);
    // Map nodes do not move, so the returned pointer stays usable until that kind is removed or
    // replaced.
    return found != Registry().end() ? &found->second : nullptr;
}

void RegisterCheckers()
{
    // The checker of each kind enters itself here, one registration function per checker file.
    // Until a kind has one, its pages are modelled without content (kind recorded, properties
    // and links only).
    RegisterHtmlValidator();
    RegisterSwfValidator();
    RegisterCssValidator();
    RegisterImgValidator();
    RegisterMediaValidator();
    RegisterIFilterValidator();
    RegisterScriptChecker();
}

std::unique_ptr<CValidator> CValidator::CreateValidator(std::string_view mimeType, CValidator& creator)
{
    // A MIME type whose kind has no factory gives null without a log entry.
    const CheckerFactory* factory = FindChecker(GetKindFromMimeType(mimeType));
    if (factory == nullptr)
        return nullptr;
    // The nesting count is read from the root, so it counts the whole chain of checkers within one
    // page, not just this creator's depth.
    if (creator.GetRoot().m_nesting >= kMaxCheckerNesting) {
        LogPrintf(LOG_ERRORS, "CValidator::CreateValidator: %d checkers nested, no checker for %.*s\n",
                  static_cast<int>(creator.GetRoot().m_nesting), static_cast<int>(mimeType.size()), mimeType.data());
        return nullptr;
    }
    return (*factory)(creator);
}

void InstallCheckerHooks()
{
    // The installed hooks are copied first, so fields this function does not set keep their
    // values.
    CheckingHooks hooks = GetCheckingHooks();
    hooks.hasChecker = [](std::string_view mimeType) { return CValidator::IsCheckableMimeType(mimeType); };
    hooks.checkPage = [](CPage& page) {
        // Each page gets a fresh root checker; once the check ends, its model is handed over to
        // DisposePageModel.
        auto root = std::make_unique<CValidator>();
        root->CheckPage(page);
        DisposePageModel(std::move(root));
    };
    hooks.prepareMarkup = [](const FetchedPageFacts& facts) { CHtmlValidator::PrepareParse(facts); };
    hooks.forgetPrepared = [] { CHtmlValidator::ForgetPreparedParses(); };
    hooks.checkThreads = [](int threads) {
        // With more than one thread, models are disposed through BeginModelDisposal and prepared
        // parses are kept for each thread. With one thread or fewer, disposal is ended and 0
        // prepared models are kept.
        if (threads > 1)
            BeginModelDisposal(threads);
        else
            EndModelDisposal();
        CHtmlValidator::SetPreparedModels(threads > 1 ? static_cast<size_t>(threads) : 0);
    };
    SetCheckingHooks(std::move(hooks));
}
