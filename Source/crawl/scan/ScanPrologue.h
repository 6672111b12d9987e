// Stand-in for the shared scanner prologue: buffer sizes and the hooks into the scanner base.
#pragma once
#define YY_BUF_SIZE 16384
#define YY_READ_BUF_SIZE 8192
#define YY_INPUT(buf, result, max_size) (result) = static_cast<ScannerBase*>(yyextra)->LexerInput((buf), (max_size))
#define YY_FATAL_ERROR(msg) static_cast<ScannerBase*>(yyget_extra(yyscanner))->LexerError(msg)
#define ECHO static_cast<ScannerBase*>(yyextra)->LexerOutput(yytext, yyleng)
