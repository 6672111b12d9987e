/* The test grammar: nested parentheses and words. It shows how a grammar keeps exceptions out
   of yyparse: its yylex is ScannerBase::GuardedToken, its yyerror logs the shared message text. */
%define api.pure full
%define api.prefix {paren_}
%parse-param {ParenParser& parser}
%lex-param {ParenParser& parser}

%code requires {
class ParenParser;
}
%code {
#include "ParenParser.h"

static int paren_lex(PAREN_STYPE*, ParenParser& parser)
{
    return parser.NextToken();
}

static void paren_error(ParenParser& parser, const char* message)
{
    parser.Error(message);
}
}

%token WORD

%%
input
    : %empty
    | input item
    ;
item
    : WORD                 { parser.AddWord(); }
    | '(' input ')'        { parser.AddGroup(); }
    ;
%%
