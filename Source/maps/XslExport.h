// The transform half of the Export command: the current map's site XML through an export
// template of the export reports folder into the chosen file.
#pragma once

#include <string>

// Writes the current map's site XML (the template's options plus the export flag) to
// outputPath + ".tmp.xml", transforms it by the template at xslPath (loaded as outside input:
// confined and bounded) with the report parameters into outputPath, and removes the temporary
// XML. Nothing without both paths or without a current map. Errors reach the caller; the
// output is replaced only by a successful transform, and after a failed one the temporary
// XML stays for the template's author to read.
void ExportWithXsl(const std::string& outputPath, const std::string& xslPath);
