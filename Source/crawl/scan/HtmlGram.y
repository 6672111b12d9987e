/* The link grammar: tags and attributes of a page as the link scanner delivers them. The
   actions call the compiler; the text of a value is the scanner's last token (default reductions
   run an attribute's action right after its value, before the next token is read). The lists
   are left-recursive so the stack stays shallow whatever the page. */
%require "3.8"
%define api.pure full
%define api.prefix {html_yy}
%parse-param {CHtmlCompiler& compiler}
%lex-param {CHtmlCompiler& compiler}
%expect 0

%code requires {
class CHtmlCompiler;
}

%code {
#include "crawl/Link.h"
#include "crawl/scan/HtmlCompiler.h"

static int html_yylex(HTML_YYSTYPE*, CHtmlCompiler& compiler)
{
    return compiler.NextToken();
}

static void html_yyerror(CHtmlCompiler& compiler, const char* message)
{
    compiler.Error(message);
}
}

%token T_startAnchor T_endAnchor T_startLink T_startBase T_startImg T_startFrame T_startArea
%token T_startMeta T_startApplet T_startParam T_startScript T_endScript T_startTitle T_endTitle
%token T_startTag T_endTag T_docType
%token T_ismapAttr T_srcAttr T_hrefAttr T_relAttr T_revAttr T_titleAttr T_contentAttr T_nameAttr
%token T_httpEquivAttr T_valueAttr T_onclickAttr T_entity T_integer T_value
%token E_notHTML E_unexpectedEquals

%%

file:
      %empty
    | E_notHTML                     { compiler.ParseError(kHtmlNotHtml); }
    | file tag
    ;

tag:
      starttag
    | endtag
    | brokentag
    | T_docType                     { compiler.SetDocType(); }
    ;

starttag:
      T_startTag any_attrs
    | a_start
    | applet_start
    | param_start
    | link_start
    | base_start
    | img_start
    | frame_start
    | script_start
    | area_start
    | meta_start
    | title_start
    ;

endtag:
      T_endTag
    | a_end
    | T_endScript
    | title_end
    ;

brokentag:
      T_startTag '=' any_value
    | E_unexpectedEquals any_value any_attrs  { compiler.ParseError(kHtmlUnexpectedEquals); }
    ;

a_start: T_startAnchor a_attrs ;
a_end: T_endAnchor                  { compiler.AddURL(); } ;
a_attrs: %empty | a_attrs a_attr ;
a_attr:
      T_hrefAttr '=' any_value      { compiler.AttrURL(LinkNormal); }
    | T_revAttr '=' any_value       { compiler.AttrRev(); }
    | T_relAttr '=' any_value       { compiler.AttrRel(); }
    | other_attr
    ;

link_start: T_startLink link_attrs ;
link_attrs: %empty | link_attrs link_attr ;
link_attr:
      T_hrefAttr '=' any_value
    | T_revAttr '=' any_value       { compiler.AttrRev(); }
    | T_relAttr '=' any_value       { compiler.AttrRel(); }
    | other_attr
    ;

base_start: T_startBase base_attrs ;
base_attrs: %empty | base_attrs base_attr ;
base_attr:
      T_hrefAttr '=' any_value      { compiler.AddURL(LinkBase); }
    | other_attr
    ;

applet_start: T_startApplet any_attrs   { compiler.CountApplet(); } ;

param_start: T_startParam param_attrs   { compiler.AddParam(); } ;
param_attrs: %empty | param_attrs param_attr ;
param_attr:
      T_nameAttr '=' any_value      { compiler.ParamName(); }
    | T_valueAttr '=' any_value     { compiler.ParamValue(); }
    | other1_attr
    ;

img_start: T_startImg img_attrs ;
img_attrs: %empty | img_attrs img_attr ;
img_attr:
      T_srcAttr '=' any_value       { compiler.AddURL(LinkEmbedded); }
    | T_ismapAttr                   { compiler.AttrISMAP(); }
    | T_ismapAttr '=' any_value     { compiler.AttrISMAP(); }
    | other_attr
    ;

frame_start: T_startFrame frame_attrs ;
frame_attrs: %empty | frame_attrs frame_attr ;
frame_attr:
      T_srcAttr '=' any_value       { compiler.AddURL(LinkFrame); }
    | other_attr
    ;

script_start: T_startScript script_attrs    { compiler.SkipScript(); } ;
script_attrs: %empty | script_attrs script_attr ;
script_attr:
      T_srcAttr '=' any_value
    | other_attr
    ;

title_start: T_startTitle title_attrs ;
title_end: T_endTitle               { compiler.EndTitle(); } ;
title_attrs:
      %empty
    | title_attrs other_attr        { compiler.ParseError(kHtmlUnexpectedAttr); }
    ;

area_start: T_startArea area_attrs ;
area_attrs: %empty | area_attrs area_attr ;
area_attr:
      T_hrefAttr '=' any_value      { compiler.AddURL(LinkNormal, true); }
    | T_revAttr '=' any_value       { compiler.AttrRev(); }
    | T_relAttr '=' any_value       { compiler.AttrRel(); }
    | other_attr
    ;

meta_start: T_startMeta meta_attrs  { compiler.AddMeta(); } ;
meta_attrs: %empty | meta_attrs meta_attr ;
meta_attr:
      T_nameAttr '=' any_value      { compiler.MetaName(); }
    | T_httpEquivAttr '=' any_value { compiler.MetaHttpEquiv(); }
    | T_contentAttr '=' any_value   { compiler.MetaContent(); }
    | other1_attr
    ;

any_attrs: %empty | any_attrs any_attr ;
any_attr:
      any_name '=' any_value
    | any_name
    | error                         { compiler.ParseError(kHtmlBrokenAttr); }
    ;

any_name:
      T_entity | T_value | T_hrefAttr | T_ismapAttr | T_srcAttr | T_nameAttr | T_contentAttr
    | T_valueAttr | T_titleAttr
    | T_onclickAttr                 { compiler.NoteScript(); }
    ;

any_value: T_entity | T_value | T_integer ;

other_attr:
      other_name '=' any_value
    | T_titleAttr '=' any_value     { compiler.AttrTitle(); }
    | T_onclickAttr '=' any_value   { compiler.NoteScript(); }
    | other_name
    | error                         { compiler.ParseError(kHtmlBrokenAttr); }
    ;

other_name: T_entity | T_value | T_nameAttr ;

other1_attr:
      other1_name '=' any_value
    | other1_name
    | error                         { compiler.ParseError(kHtmlBrokenAttr); }
    ;

other1_name: T_entity | T_value ;

%%
