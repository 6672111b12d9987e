// Stand-in for the shared mapping of the generated parsers' messages to the texts the logs use.
#pragma once

// "syntax error" becomes "parse error", "memory exhausted" "parser stack overflow".
const char* MapParserMessage(const char* message);
