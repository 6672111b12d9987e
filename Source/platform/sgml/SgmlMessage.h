// The parser's message texts, split into what the markup checker records.
//
// A message as the parser writes it, with error numbers shown:
//   /path/page.html:3:6:139847923701192.127:E: required attribute "TYPE" not specified
//   /path/page.html:7:11: start tag was here          (a later line: a place it refers to)
//   139964508890568.2201:E: cannot open "/x/sgml.soc" (No such file or directory)
// The file part can hold ":" and is stripped; the part before "." of the number changes from
// run to run and is dropped; columns count from 0 in the text and from 1 here; the text can
// hold ":".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A later line of a message.
struct SgmlMessagePlace {
    uint32_t line = 0;
    uint32_t column = 0;
    std::string text;
};

struct SgmlMessage {
    // The message number after its "." (its digits), or "" when the text gives none. The numbers
    // of undefined and ungenerated entities (25, 325, 338) become "ValEntity".
    std::string number;
    bool entity = false; // the number was one of the entity numbers
    std::string type;    // the type letter: "E", "W", "I", "Q", "X"; "" when none is given
    // Where the message points, counted from 1; the event's position when the text gives none.
    uint32_t line = 1;
    uint32_t column = 1;
    // The text of the first line, printable ASCII only (each other character became one "?"),
    // without the blanks that follow the type letter.
    std::string text;
    std::vector<SgmlMessagePlace> places; // the later lines, in order
};

// Splits a message text; eventLine and eventColumn are the position of the message's event.
SgmlMessage SplitSgmlMessage(std::string_view text, uint32_t eventLine, uint32_t eventColumn);

// True for the messages of the parser's URL access (a refused fetch, an address it cannot use):
// the checker never records them.
bool IsUrlAccessMessage(const SgmlMessage& message, std::string_view wholeText);
