// Numbers as XPath 1.0 string() writes them, for every number the XML layer turns into text.
//
// libxml2's own conversion uses an exponent from 1e9 up and 15 significant digits; this one
// never uses an exponent and gives the shortest text that reads back as the same double.
#pragma once

#include <string>

// "NaN"; "0" for both zeros; "Infinity" and "-Infinity"; else the shortest round-trip decimal in
// fixed notation ("2147483649", "0.3333333333333333", "-1.5"). Independent of the C locale.
std::string FormatXPathNumber(double value);
