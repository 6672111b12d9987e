// The main text of a Word 97-2003 document ("WordDocument" with its "0Table" or "1Table"
// stream), through the piece table, as paragraphs.
#pragma once

#include <string>
#include <vector>

class CompoundFile;

// Appends the paragraphs of the main text (the first ccpText characters) to chunks. Field codes
// are dropped and their results kept; older, encrypted or damaged files give what could be read
// before the damage, or nothing.
void ReadWordText(const CompoundFile& file, std::vector<std::string>& chunks);
