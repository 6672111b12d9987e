// A compact text trace of the style-sheet engine's callbacks, one line per callback, for tests
// that compare what a sheet gives with what it should give.
//
//   start-document / end-document
//   selector <selectors> L:C@O        selectors joined by ','; combinators ' ' '>' '+' '~';
//                                     additional selectors as .class #id [attr] :pseudo
//   end-selector
//   property <name> L:C@O <terms> [!important]
//                                     terms as type:text with ',' or '/' before a term that
//                                     has one; numbers printed, functions as name(args)
//   media <m>|<m> L:C@O / end-media
//   import <uri> <m>|<m> L:C@O
//   error L:C@O / unrecoverable L:C@O / term-limit L:C@O (the parse context's current location)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checking/css/Handler.h"

namespace css_test {

std::string FormatLocation(const css::Location& loc);
std::string FormatSelectors(const css::SelectorList& selectors);
std::string FormatTerms(const std::vector<css::Term>& terms);

class TraceHandler : public css::Handler {
public:
    explicit TraceHandler(const css::ParseContext& context) : m_context(context) {}

    std::vector<std::string> lines;

    void StartDocument() override;
    void EndDocument() override;
    void ImportStyle(const css::MediaList& media, std::string_view uri, std::string_view defaultNs,
                     const css::Location& loc) override;
    void StartSelector(const css::SelectorList& selectors) override;
    void EndSelector(const css::SelectorList& selectors) override;
    void Property(std::string_view name, const css::Location& nameLoc, const std::vector<css::Term>& terms,
                  bool important) override;
    void StartMedia(const css::MediaList& media, const css::Location& loc) override;
    void EndMedia(const css::MediaList& media) override;
    void Error() override;
    void UnrecoverableError() override;
    void TermLimit() override;

private:
    const css::ParseContext& m_context;
};

// The whole trace of a sheet given as bytes, lines joined by '\n'.
std::string Trace(std::string_view sheet, size_t maxTerms = 0);
// The trace without its start-document and end-document lines (which it must have).
std::string Body(std::string_view sheet, size_t maxTerms = 0);

} // namespace css_test
