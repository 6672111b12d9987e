// The short-title derivation of pages: the title core, the removal of the site's and the noise
// words, and the trimming of separators. Positions and lengths are bytes; cuts fall on ASCII
// separators or go through the UTF-8 safe cut. A separator divides a title only where it stands
// apart (a blank, or a blank beside it): runs such as "=SUM(1;2)", "2.10", "e-mail" or "-5" are
// never cut, and a sign or dot that begins a word stays with it.
#pragma once

#include <string>
#include <string_view>

// Separators within a title, and between a title's parts (page name, site name).
inline constexpr std::string_view kTitleSeparators = " .,-:\t\n";
inline constexpr std::string_view kTitlePartSeparators = "-:;|>";

// Removes each of the words (split at the title separators) from the start of s when it is
// found there followed by white-space, else from the end when its first occurrence ends there
// and begins s or follows white-space; then the separators around s (leading ones up to the
// last blank among them).
void RemoveTitleWords(std::string_view words, std::string& s);

// Takes title separators off the end of s, never its first character.
void TrimTrailingSeparators(std::string& s);
