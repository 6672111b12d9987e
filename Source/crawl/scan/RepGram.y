/* The robots.txt grammar. Directive lines before the first User-agent line (Sitemap, Host,
   Crawl-delay) are read and ignored; any other syntax error ends the parse with the patterns
   added so far. A record reduces when the next User-agent line or the end arrives, which is
   when its addressee stops applying. */
%require "3.8"
%define api.pure full
%define api.prefix {rep_yy}
%parse-param {CRepCompiler& compiler}
%lex-param {CRepCompiler& compiler}
%expect 0

%code requires {
class CRepCompiler;
}

%code {
#include "crawl/scan/RepCompiler.h"

static int rep_yylex(REP_YYSTYPE*, CRepCompiler& compiler)
{
    return compiler.NextToken();
}

static void rep_yyerror(CRepCompiler& compiler, const char* message)
{
    compiler.Error(message);
}
}

%token T_userAgent T_allowDir T_disallowDir T_otherDir T_agentKelvor T_agentAny T_value

%%

file:
      leading_rules
    | file record
    ;

/* Nothing applies before the first User-agent line, so these rules add nothing. */
leading_rules:
      %empty
    | leading_rules rule
    ;

record: agents rules                { compiler.SetApplies(false); } ;

agents:
      agents agent
    | agent
    ;

agent:
      T_userAgent T_agentKelvor     { compiler.SetApplies(true); }
    | T_userAgent T_agentAny        { compiler.SetApplies(true); }
    | T_userAgent T_value
    ;

rules:
      rules rule
    | rule
    ;

rule:
      T_allowDir T_value            { compiler.Allow(); }
    | T_disallowDir T_value         { compiler.Disallow(); }
    | T_otherDir T_value
    ;

%%
