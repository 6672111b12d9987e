// The rule options dialog's form applied to its settings document (the rule options document of
// the rule base, or an imported ".qset"): the accessibility guideline and priority, the keyword
// lists, the page-weight limit and the boxes of classes, categories and listed rules. Only what
// the person changed is applied, and nothing at all when a field is refused.
#pragma once

#include <optional>
#include <string>

#include "platform/browser/HtmlFormView.h"

class CXmlDoc;

// The page-weight field takes whole kilobytes up to this (the bytes still fit a 32-bit setting).
inline constexpr int kMaxPageWeightKilobytes = 2097151;

// A field the form may not have: its id and the message to show.
struct FormRefusal {
    std::string fieldId;
    std::string message;
    bool operator==(const FormRefusal&) const = default;
};

// Applies the form's changed controls to the settings document; none when it was applied, else
// the refused field (and the document is unchanged). Names in the document are compared here,
// never written into an XPath.
std::optional<FormRefusal> ApplyRuleOptionsForm(CXmlDoc& settings, const FormValues& form);

// The whole number of kilobytes a page-weight text holds (blanks around it allowed); none for
// anything else or a number above kMaxPageWeightKilobytes.
std::optional<int> ParsePageWeightKilobytes(std::string_view text);
