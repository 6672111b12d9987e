// The text of a PowerPoint 97-2003 presentation ("PowerPoint Document"): its text atoms.
#pragma once

#include <string>
#include <vector>

class CompoundFile;

// Appends the texts of TextCharsAtom (UTF-16) and TextBytesAtom (Latin-1) records in stream
// order: a record walk that steps into containers and over atoms; CR ends a paragraph, 0x0B is
// a line break. A record that runs past the end ends the walk.
void ReadPowerPointText(const CompoundFile& file, std::vector<std::string>& chunks);
