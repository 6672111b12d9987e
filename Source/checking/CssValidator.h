// CCssValidator: the checker of style sheets (kind "css"), for downloaded sheets and for the text
// of style elements that the markup checker hands over. It parses the sheet with the style-sheet
// engine (css/) and mirrors it into the page model:
//   "wsx-rule"      a rule set, at its selector list; when it ends, its colour contrast as
//                   "wsx-brightness-diff", "wsx-color-diff" and "wsx-luminosity-ratio"
//   "wsx-selector"  a selector in its rule: "element" (type) and the first simple selector's
//                   "class", "pseudo", "id" and "attribute"; each further simple selector as a
//                   nested "wsx-selector" with its "element" only
//   "wsx-" + name   one element per value term, side by side, with the term's text; the last one
//                   carries "rgb" (colours) or "value" and "units" (font-size) when the
//                   declaration sets them
//   "wsx-url"       the address of a url() term, inside its property element (also a link of
//                   the page)
//   "wsx-media", "at-import"  one attribute per medium (name and value the medium); "uri"
// Values are lower-cased (ASCII), addresses stay as written. Names taken from the sheet
// (properties, media) are outside names. Syntax errors become issues of "W3cCssError". A sheet
// is read up to "MaxCssTerms" value terms, and no further once the page model is full: what was
// mirrored stays (CValidator::StopAtLimit).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "checking/Validator.h"
#include "checking/css/Handler.h"
#include "checking/css/Parser.h"
#include "checking/css/Style.h"

class CCssValidator : public CValidator, private css::Handler {
public:
    explicit CCssValidator(CValidator& creator);
    ~CCssValidator() override;

    std::string GetKind() const override { return "css"; }
    // The sheet in memory: an HTML comment around it ("<!--" first, "-->" after it, found without
    // case) is read as blanks. The caller's bytes are not changed.
    void CheckBuffer(const char* data, size_t length, std::string_view mimeType) override;
    // The sheet in a file; a file that cannot be read leaves the model unchanged.
    void ParseMimeType(const std::string& path, std::string_view mimeType) override;

    // One parse: parse delivers the callbacks to the handler it gets; context tells where the
    // parse stands and what input it holds (the parser itself, or a scripted stand-in). Elements
    // left open are closed afterwards; a callback's exception leaves through here.
    void Run(const css::ParseContext& context, const std::function<void(css::Handler&)>& parse);

    // The contrast measures of a rule set, in single precision. Unset colours give 1000, 1000
    // and 100.
    static float RelativeLuminance(const css::Rgb& colour);
    static float LuminosityRatio(const std::optional<css::Rgb>& foreground, const std::optional<css::Rgb>& background);
    static int32_t ColorDifference(const std::optional<css::Rgb>& foreground, const std::optional<css::Rgb>& background);
    static int32_t BrightnessDifference(const std::optional<css::Rgb>& foreground,
                                        const std::optional<css::Rgb>& background);
    // The ratio as the model holds it: 7 significant digits ("21" for 20.999998).
    static std::string FormatRatio(float ratio);

private:
    void StartSelector(const css::SelectorList& selectors) override;
    void EndSelector(const css::SelectorList& selectors) override;
    void Property(std::string_view name, const css::Location& nameLoc, const std::vector<css::Term>& terms,
                  bool important) override;
    void StartMedia(const css::MediaList& media, const css::Location& loc) override;
    void EndMedia(const css::MediaList& media) override;
    void ImportStyle(const css::MediaList& media, std::string_view uri, std::string_view defaultNs,
                     const css::Location& loc) override;
    void Error() override;
    // "MaxCssTerms" reached: the sheet is read no further (StopAtLimit).
    void TermLimit() override;
    // Ends the parse when a budget stopped the page model.
    void StopIfModelFull() const;

    void WriteSelector(const css::Selector& selector);
    void SetMediaAttributes(const css::MediaList& media, bool skipUri);
    // The attributes a declaration applied to the style gives its last property element.
    void WriteStyleAttributes(std::string_view lowerName);
    // Whether an error at offset is left unrecorded for the constructs after it.
    bool IsExcused(int64_t offset);

    std::unique_ptr<css::Parser> m_parser;
    std::optional<css::Style> m_style; // of the rule set being read
    bool m_ruleOpen = false;
    int32_t m_blockLine = 0; // where the rule set, media block or import being read began
    int32_t m_lastErrorLine = 0;
    int64_t m_lastPropertyOffset = -1;
    const css::ParseContext* m_context = nullptr; // while Run runs
    // The start of the last of the texts that excuse the errors before them; -1 for none. Found
    // at the first error.
    std::optional<int64_t> m_lastExcuse;
};

// Registers CCssValidator for the kind "css".
void RegisterCssValidator();
