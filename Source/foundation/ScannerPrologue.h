// The shared prologue of every flex scanner: included from the %top{} block of each .l file, so
// that the buffer sizes come before flex's own defaults and its hooks reach ScannerBase (the
// scanner's extra data). Also lands in each generated header, where the macros are unused.
#pragma once

#include <cstddef>

#include "foundation/ScannerBase.h"

// The scan buffer (flex adds its two end marks) and the most one refill asks for. The buffer
// still grows for a longer token: memory is the only limit on a token's length.
#define YY_BUF_SIZE 16384
#define YY_READ_BUF_SIZE 8192

#define YY_INPUT(buf, result, max_size) \
    ((result) = static_cast<int>(yyget_extra(yyscanner)->LexerInput((buf), static_cast<size_t>(max_size))))
#define YY_FATAL_ERROR(msg) ScannerBase::FatalError(yyget_extra(yyscanner), (msg))
#define ECHO yyget_extra(yyscanner)->LexerOutput(yytext, static_cast<size_t>(yyleng))
