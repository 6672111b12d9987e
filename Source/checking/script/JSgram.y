/* The script grammar: an LALR(1) grammar of a subset of the script language, whose reductions
   build the script's tree through the builder operations of CJScriptParser. The lists and binary
   operators are right-recursive, so the stack grows with a list's length and the parse ends with
   "parser stack overflow" at its limit.

   Every call into the builder goes through the parser's guard: once an error is pending the
   guard runs nothing, the action ends the parse, and CJScriptParser::Parse throws the error. */
%require "3.8"
%define api.pure full
%define api.prefix {js_yy}
%define api.value.type {JsValue}
%define api.location.type {JsLocation}
%define parse.error custom
%locations
%parse-param {CJScriptParser& parser}
%lex-param {CJScriptParser& parser}
/* "function" at the start of a statement is a declaration and "{" there a block: shifts win.
   Exactly nine shift/reduce conflicts, and (as %expect enforces in an LALR parser) no
   reduce/reduce conflict: any other count fails the build. */
%expect 9

%code requires {
#include "checking/script/JScriptTypes.h"
class CJScriptParser;
/* The location type is trivially copyable (as bison takes the value type to be): without this
   the stacks could not grow past their first 200 entries, since they are moved with memcpy. */
#define JS_YYLTYPE_IS_TRIVIAL 1
}

%code {
#include <new>
#include <string>

#include "checking/script/JScriptParser.h"
#include "foundation/ParserMessage.h"

static int js_yylex(JS_YYSTYPE* value, JS_YYLTYPE* location, CJScriptParser& parser);
static void js_yyerror(const JS_YYLTYPE* location, CJScriptParser& parser, const char* message);

/* A builder operation; when it cannot run (an error is pending) the parse ends. */
#define BUILD(...) do { if (!parser.GuardedCall([&] { __VA_ARGS__; })) YYABORT; } while (false)
}

%token T_identifier T_reservedWord T_null T_true T_false T_this T_int T_float T_string
%token T_break T_case T_continue T_default T_delete T_do T_each T_else T_for T_function T_if
%token T_in T_new T_return T_switch T_typeof T_var T_while T_with
%token T_op_or T_op_and T_op_eq T_op_ne T_op_pp T_op_mm T_op_shl T_op_shr T_op_lte T_op_gte
%token T_op_assign

/* Discarded start symbols close the element they opened (see CJScriptParser::DiscardStructure). */
%destructor { parser.DiscardStructure($$.level, [&parser] { parser.Close("function"); }); } FunctionStart
%destructor { parser.DiscardStructure($$.level, [&parser] { parser.Close("block"); }); } BlockStart
%destructor { parser.DiscardStructure($$.level, [&parser] { parser.CloseStatement(); }); } StatementStart
%destructor { parser.DiscardStructure($$.level, [&parser] { parser.Close("expr"); }); } ExpressionStart

%start Program

%%

Program:
      SourceElements
    ;

SourceElements:
      SourceElement
    | SourceElement SourceElements
    ;

SourceElement:
      FunctionDeclaration
    | Statement
    ;

FunctionDeclaration:
      FunctionStart FunctionIdentifier '(' FormalParameterList ')' FunctionBody FunctionEnd
    | FunctionStart FunctionIdentifier FunctionBody FunctionEnd
    ;

FunctionExpression:
      FunctionStart '(' FormalParameterList ')' FunctionBody FunctionEnd
    ;

FunctionStart:
      T_function                    { BUILD(parser.Open("function", @1, {})); $$.level = parser.EnterStructure(); }
    ;

FunctionEnd:
      %empty                        { BUILD(parser.Close("function")); parser.LeaveStructure(); }
    ;

FunctionIdentifier:
      Identifier                    { BUILD(parser.Attribute("name", $1.text)); }
    ;

FormalParameterList:
      %empty
    | FormalParameter
    | FormalParameter ',' FormalParameterList
    ;

FormalParameter:
      Identifier                    { BUILD(parser.Leaf("param", @1, $1.text)); }
    ;

FunctionBody:
      CompoundStatement
    ;

CompoundStatement:
      BlockStart SourceElements BlockEnd
    | BlockStart BlockEnd
    ;

BlockStart:
      '{'                           { BUILD(parser.Open("block", @1, {})); $$.level = parser.EnterStructure(); }
    ;

BlockEnd:
      '}'                           { BUILD(parser.Close("block")); parser.LeaveStructure(); }
    ;

StatementStart:
      %empty
        {
            /* Some states reduce this rule before the statement's first token is read (after a
               condition, "else", "do", the ")" of a "for" or the ":" of a "case"): it is read
               here, so the statement opens at its line and the comments and line texts before
               it land before it. */
            if (yychar == JS_YYEMPTY) {
                yychar = yylex(&yylval, &yylloc, parser);
                if (parser.HasPendingError())
                    YYABORT;
            }
            @$ = yylloc;
            BUILD(parser.OpenStatement(yylloc));
            $$.level = parser.EnterStructure();
        }
    ;

StatementEnd:
      %empty                        { BUILD(parser.CloseStatement()); parser.LeaveStructure(); }
    ;

StatementTerminator:
      ';'                           { BUILD(parser.SetPosition(@1)); }
    | error
    ;

Statement:
      StatementStart StatementTerminator StatementEnd
    | StatementStart T_if Condition Statement StatementEnd
    | StatementStart T_if Condition Statement T_else Statement StatementEnd
    | StatementStart T_do Statement T_while Condition StatementEnd
    | StatementStart T_while Condition Statement StatementEnd
    | StatementStart ForParen ';' ExpressionOpt ';' ExpressionOpt ')' Statement StatementEnd
    | StatementStart ForBegin ';' ExpressionOpt ';' ExpressionOpt ')' Statement StatementEnd
    | StatementStart ForBegin T_in Expression ')' Statement StatementEnd
    | StatementStart T_switch Condition Statement StatementEnd
    | StatementStart T_case Literal ':' Statement StatementEnd
    | StatementStart T_default ':' Statement StatementEnd
    | StatementStart T_break StatementTerminator StatementEnd
    | StatementStart T_continue StatementTerminator StatementEnd
    | StatementStart T_with '(' Expression ')' Statement StatementEnd
    | StatementStart T_return ExpressionOpt StatementTerminator StatementEnd
    | StatementStart CompoundStatement StatementEnd
    | StatementStart VariablesOrExpression StatementTerminator StatementEnd
    | StatementStart error StatementTerminator StatementEnd
    ;

Condition:
      '(' Expression ')'            { BUILD(parser.SetPosition(@1)); }
    ;

ForParen:
      T_for '('
    | T_for T_each '('
    ;

ForBegin:
      ForParen VariablesOrExpression
    ;

VariablesOrExpression:
      T_var Variables
    | Expression
    ;

Variables:
      Variable
    | Variable ',' Variables
    ;

Variable:
      Identifier
    | Identifier '=' AssignmentExpression
    ;

ExpressionOpt:
      %empty
    | Expression
    ;

Expression:
      ExpressionStart AssignmentExpression ExpressionEnd
    | ExpressionStart AssignmentExpression ExpressionEnd ',' Expression
    ;

ExpressionStart:
      %empty                        { BUILD(parser.Open("expr", @$, {})); $$.level = parser.EnterStructure(); }
    ;

ExpressionEnd:
      %empty                        { BUILD(parser.Close("expr")); parser.LeaveStructure(); }
    ;

AssignmentExpression:
      ConditionalExpression
    | ConditionalExpression AssignmentOperator AssignmentExpression
    | FunctionExpression
    ;

ConditionalExpression:
      OrExpression
    | OrExpression '?' AssignmentExpression ':' AssignmentExpression
    ;

OrExpression:
      AndExpression
    | AndExpression T_op_or OrExpression
    ;

AndExpression:
      BitwiseOrExpression
    | BitwiseOrExpression T_op_and AndExpression
    ;

BitwiseOrExpression:
      BitwiseXorExpression
    | BitwiseXorExpression '|' BitwiseOrExpression
    ;

BitwiseXorExpression:
      BitwiseAndExpression
    | BitwiseAndExpression '^' BitwiseXorExpression
    ;

BitwiseAndExpression:
      EqualityExpression
    | EqualityExpression '&' BitwiseAndExpression
    ;

EqualityExpression:
      RelationalExpression
    | RelationalExpression EqualityOperator EqualityExpression
    ;

RelationalExpression:
      ShiftExpression
    | RelationalExpression RelationalOperator ShiftExpression
    ;

ShiftExpression:
      AdditiveExpression
    | AdditiveExpression ShiftOperator ShiftExpression
    ;

AdditiveExpression:
      MultiplicativeExpression
    | MultiplicativeExpression AdditiveOperator AdditiveExpression
    ;

MultiplicativeExpression:
      UnaryExpression
    | UnaryExpression MultiplicativeOperator MultiplicativeExpression
    ;

UnaryExpression:
      MemberExpression
    | UnaryOperator UnaryExpression
    | '-' UnaryExpression
    | IncrementOperator MemberExpression
    | MemberExpression IncrementOperator
    | T_new Constructor
    | T_delete MemberExpression
    | T_typeof MemberExpression
    ;

Constructor:
      T_this '.' ConstructorCall
    | ConstructorCall
    ;

ConstructorCall:
      Identifier
    | Identifier ArgumentsStart ArgumentListOpt ArgumentsEnd
    | Identifier '.' ConstructorCall
    ;

MemberExpression:
      PrimaryExpression
    | PrimaryExpression MemberOperator MemberExpression
    | PrimaryExpression ArrayStart Expression ArrayEnd
    | PrimaryExpression ArrayStart Expression ArrayEnd MemberOperator MemberExpression
    | PrimaryExpression ArgumentsStart ArgumentListOpt ArgumentsEnd
    | PrimaryExpression ArgumentsStart ArgumentListOpt ArgumentsEnd MemberOperator MemberExpression
    ;

MemberOperator:
      '.'                           { BUILD(parser.AppendText($1.text)); }
    ;

ArgumentsStart:
      '('                           { BUILD(parser.AppendText($1.text)); }
    ;

ArgumentsEnd:
      ')'                           { BUILD(parser.AppendText($1.text)); }
    ;

ArgumentListOpt:
      %empty
    | ArgumentList
    ;

ArgumentList:
      AssignmentExpression
    | AssignmentExpression ',' ArgumentList
    ;

PrimaryExpression:
      '(' Expression ')'
    | Identifier
    | Literal
    | T_this
    ;

Literal:
      T_int                         { BUILD(parser.Leaf("lit-int", @1, $1.text)); }
    | T_float                       { BUILD(parser.Leaf("lit-float", @1, $1.text)); }
    | T_string                      { BUILD(parser.Leaf("lit-string", @1, $1.text)); }
    | T_false                       { BUILD(parser.Leaf("lit-bool", @1, $1.text)); }
    | T_true                        { BUILD(parser.Leaf("lit-bool", @1, $1.text)); }
    | T_null                        { BUILD(parser.Leaf("lit-null", @1, $1.text)); }
    | ArrayLiteral
    | ObjectLiteral
    ;

ArrayStart:
      '['                           { BUILD(parser.AppendText($1.text)); }
    ;

ArrayEnd:
      ']'                           { BUILD(parser.AppendText($1.text)); }
    ;

ArrayLiteral:
      ArrayStart ArrayListOpt ArrayEnd
    ;

ArrayListOpt:
      %empty
    | ArrayList
    ;

ArrayList:
      ArrayInit
    | ArrayInit ',' ArrayList
    ;

ArrayInit:
      Literal
    ;

ObjectLiteral:
      '{' PropertyListOpt '}'
    ;

PropertyListOpt:
      %empty
    | PropertyList
    ;

PropertyList:
      PropertyInit
    | PropertyInit ',' PropertyList
    ;

PropertyInit:
      T_identifier ':' Literal
    | T_int ':' Literal
    ;

Identifier:
      T_identifier                  { BUILD(parser.Leaf("id", @1, $1.text)); }
    ;

AdditiveOperator:
      '+'                           { BUILD(parser.Leaf("op-add", @1, $1.text)); }
    | '-'                           { BUILD(parser.Leaf("op-sub", @1, $1.text)); }
    ;

AssignmentOperator:
      '='                           { BUILD(parser.Leaf("op-assign", @1, $1.text)); }
    | T_op_assign                   { BUILD(parser.Leaf("op-assign", @1, $1.text)); }
    ;

EqualityOperator:
      T_op_eq                       { BUILD(parser.Leaf("op-eq", @1, $1.text)); }
    | T_op_ne                       { BUILD(parser.Leaf("op-ne", @1, $1.text)); }
    ;

IncrementOperator:
      T_op_pp                       { BUILD(parser.Leaf("op-inc", @1, $1.text)); }
    | T_op_mm                       { BUILD(parser.Leaf("op-dec", @1, $1.text)); }
    ;

MultiplicativeOperator:
      '*'                           { BUILD(parser.Leaf("op-mul", @1, $1.text)); }
    | '/'                           { BUILD(parser.Leaf("op-div", @1, $1.text)); }
    | '%'                           { BUILD(parser.Leaf("op-mod", @1, $1.text)); }
    ;

ShiftOperator:
      T_op_shl                      { BUILD(parser.Leaf("op-shl", @1, $1.text)); }
    | T_op_shr                      { BUILD(parser.Leaf("op-shr", @1, $1.text)); }
    ;

RelationalOperator:
      '<'                           { BUILD(parser.Leaf("op-lt", @1, $1.text)); }
    | T_op_lte                      { BUILD(parser.Leaf("op-lte", @1, $1.text)); }
    | T_op_gte                      { BUILD(parser.Leaf("op-gte", @1, $1.text)); }
    | '>'                           { BUILD(parser.Leaf("op-gt", @1, $1.text)); }
    ;

UnaryOperator:
      '!'                           { BUILD(parser.Leaf("op-not", @1, $1.text)); }
    | '~'                           { BUILD(parser.Leaf("op-comp", @1, $1.text)); }
    ;

%%

static_assert(T_identifier == 258 && T_op_assign == 296, "token codes as the scanner and the rules know them");

static int js_yylex(JS_YYSTYPE* value, JS_YYLTYPE* location, CJScriptParser& parser)
{
    return parser.GuardedToken([&] { return parser.NextToken(value, location); });
}

/* Only the stack limit arrives here ("memory exhausted"): syntax errors go through
   yyreport_syntax_error. */
static void js_yyerror(const JS_YYLTYPE*, CJScriptParser& parser, const char* message)
{
    if (parser.HasPendingError())
        return;
    std::string text;
    try {
        text = MapParserMessage(message);
    } catch (const std::bad_alloc&) {
        return;
    }
    parser.GuardedCall([&] { parser.ReportError(text.c_str()); });
}

/* "parse error", naming the acceptable tokens when there are at most four:
   "parse error, expecting `A' or `B'". */
static int yyreport_syntax_error(const yypcontext_t* context, CJScriptParser& parser)
{
    if (parser.HasPendingError())
        return 0;
    constexpr int kMostNamed = 4;
    yysymbol_kind_t expected[kMostNamed];
    int count = yypcontext_expected_tokens(context, expected, kMostNamed);
    std::string message;
    try {
        message = "parse error";
        for (int i = 0; i < count; ++i) {
            message += i == 0 ? ", expecting `" : " or `";
            message += yysymbol_name(expected[i]);
            message += '\'';
        }
    } catch (const std::bad_alloc&) {
        parser.GuardedCall([&] { parser.ReportError("parse error; also virtual memory exceeded"); });
        return 0;
    }
    parser.GuardedCall([&] { parser.ReportError(message.c_str()); });
    return 0;
}
