// The plain-text filter: a text file's paragraphs (text between blank lines).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Decodes bytes (a UTF-8 byte-order mark is dropped, a UTF-16 one selects UTF-16LE or BE, else
// the page's charset: none keeps valid UTF-8 and reads anything else as windows-1252) and
// appends one chunk per paragraph; a line of blanks and tabs is blank. Line breaks inside a
// paragraph become LF.
void ReadPlainText(std::string_view bytes, std::string_view charset, std::vector<std::string>& chunks);
