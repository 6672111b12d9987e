# Generated scanners (flex) and grammars (bison) for the subsystem libraries.
#
# Usage, from any CMakeLists.txt that knows the library target (Source/<name>/CMakeLists.txt,
# tests/CMakeLists.txt):
#
#   quorvale_add_scanner(qv_crawl HtmlScan ${CMAKE_CURRENT_SOURCE_DIR}/scan/HtmlScan.l)
#   quorvale_add_grammar(qv_crawl HtmlGram ${CMAKE_CURRENT_SOURCE_DIR}/scan/HtmlGram.y HtmlScan)
#
# The generated <name>.cc and <name>.h land in <build>/generated/scanners/ (never in the source
# tree), so code includes "scanners/HtmlScan.h" or "scanners/HtmlGram.h". Relative .l/.y paths are
# taken from the calling folder. The generated file is compiled as C++ with the project's
# warnings, less the one the generator trips (its own yy_fatal_error is left unused once the
# shared prologue redefines YY_FATAL_ERROR), and never with -Werror.
#
# Every scanner:
#   - starts with  %top{ #include "foundation/ScannerPrologue.h" }  (buffer sizes and hooks; it
#     must be %top: flex tests YY_BUF_SIZE before it copies the %{ %} block);
#   - has the options  reentrant noyywrap nodefault warn 8bit never-interactive, noinput and
#     nounput unless it uses them, its own  prefix="xxx_"  (tpl_, html_, rep_, js_: no two
#     scanners share a symbol) and  extra-type="ScannerBase*";
#   - is driven by a class derived from ScannerBase that makes the flex state in its constructor
#     (xxx_lex_init_extra(this, ...)) and frees it in its destructor (xxx_lex_destroy), one object
#     on the stack per pass over a file; token texts are taken with yyleng, never strlen.
#   - No rule may match (or try to match) an unbounded run of input. While a match is in
#     progress flex moves and rescans its text at every refill (8 KB), so a match of n bytes costs
#     time in n*n: a 5 MB tag with no '>' takes seconds, and a rule whose tail runs to the end of
#     the file when its closing character is missing pays that at every start of the token.
#     Match tags, comments and the like piece by piece in start conditions (short pieces, such as
#     {1,32}: long counted repeats make slow tables; kept by the scanner object), and give the kept text back when the
#     construct turns out not to close. See TplScan.l and CTemplateScanner.
#
# Every grammar (bison):
#   - uses the C skeleton, pure:  %define api.pure full, %define api.prefix {xxx_}, %parse-param
#     and %lex-param for its state; the default LALR tables and error recovery (no LAC, no
#     parse.error detailed: the recovery tokens would differ);
#   - NO EXCEPTION MAY CROSS yyparse: past 200 entries its stacks are malloc'ed and freed only
#     on a normal return. Its yylex is ScannerBase::GuardedToken around the scanner (an error
#     becomes end of input), its actions catch what they call, and the caller runs
#     ScannerBase::RethrowPendingError once yyparse has returned. Its yyerror logs
#     MapParserMessage(text) and stays quiet while ScannerBase::HasPendingError;
#   - stops at YYMAXDEPTH (10,000) nesting levels with "memory exhausted", which
#     MapParserMessage turns into "parser stack overflow" (and "syntax error" into "parse error").
#   tests/foundation/ParenGram.y is the worked example.

find_package(FLEX 2.6)
if(NOT FLEX_FOUND)
  message(FATAL_ERROR "flex 2.6 or later is needed to generate the scanners: install the Debian package "
    "'flex' (scripts/setup.sh does)")
endif()
find_package(BISON 3.8)
if(NOT BISON_FOUND)
  message(FATAL_ERROR "bison 3.8 or later is needed to generate the grammars: install the Debian package "
    "'bison' (scripts/setup.sh does)")
endif()

set(QV_GENERATED_SCANNER_DIR ${CMAKE_BINARY_DIR}/generated/scanners)

# Compiles generated sources of a library with the project's warnings less the generator's.
function(_quorvale_generated_sources library)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${library} PROPERTIES
    GENERATED TRUE
    COMPILE_OPTIONS "-Wno-unused-function;-Wno-error")
  target_sources(${library} PRIVATE ${ARGN})
  target_include_directories(${library} PUBLIC ${CMAKE_BINARY_DIR}/generated)
endfunction()

# quorvale_add_scanner(<library> <name> <file.l>): generates <name>.cc and <name>.h and adds them
# to <library>.
function(quorvale_add_scanner library name file)
  get_filename_component(source ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(MAKE_DIRECTORY ${QV_GENERATED_SCANNER_DIR})
  FLEX_TARGET(${name} ${source} ${QV_GENERATED_SCANNER_DIR}/${name}.cc
    DEFINES_FILE ${QV_GENERATED_SCANNER_DIR}/${name}.h)
  # The library may live in another folder than this call: a target here carries the rule.
  add_custom_target(qv_generate_${name} DEPENDS ${FLEX_${name}_OUTPUTS})
  add_dependencies(${library} qv_generate_${name})
  _quorvale_generated_sources(${library} ${FLEX_${name}_OUTPUTS})
  # For quorvale_add_grammar, called from the same folder.
  set(FLEX_${name}_OUTPUTS ${FLEX_${name}_OUTPUTS} PARENT_SCOPE)
endfunction()

# quorvale_add_grammar(<library> <name> <file.y> <scanner>): generates <name>.cc and <name>.h
# (token numbers and the value type) and adds them to <library>; the scanner <scanner> (added
# with quorvale_add_scanner in the same folder) is compiled after the grammar's header.
function(quorvale_add_grammar library name file scanner)
  get_filename_component(source ${file} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(MAKE_DIRECTORY ${QV_GENERATED_SCANNER_DIR})
  BISON_TARGET(${name} ${source} ${QV_GENERATED_SCANNER_DIR}/${name}.cc
    DEFINES_FILE ${QV_GENERATED_SCANNER_DIR}/${name}.h)
  ADD_FLEX_BISON_DEPENDENCY(${scanner} ${name})
  add_custom_target(qv_generate_${name} DEPENDS ${BISON_${name}_OUTPUTS})
  add_dependencies(${library} qv_generate_${name})
  _quorvale_generated_sources(${library} ${BISON_${name}_OUTPUTS})
  # What ADD_FLEX_BISON_DEPENDENCY does, for a library defined in another folder.
  set_property(SOURCE ${FLEX_${scanner}_OUTPUTS} TARGET_DIRECTORY ${library} APPEND PROPERTY
    OBJECT_DEPENDS ${BISON_${name}_OUTPUT_HEADER})
endfunction()
