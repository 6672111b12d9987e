// The text of an Excel 97-2003 workbook ("Workbook", BIFF8): the shared strings and the
// LABEL cells, a chunk each.
#pragma once

#include <string>
#include <vector>

class CompoundFile;

// Appends the shared strings (SST with its CONTINUE records) and LABEL texts in record order.
// An encrypted workbook (FILEPASS) gives no text; damage ends the text.
void ReadExcelText(const CompoundFile& file, std::vector<std::string>& chunks);
