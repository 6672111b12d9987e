// The versions of the XML libraries in use, for the support text.
#pragma once

#include <string>

// "2.9.14": the run-time libxml2.
std::string GetXmlLibraryVersion();
// "1.1.35": the run-time libxslt.
std::string GetXsltLibraryVersion();
