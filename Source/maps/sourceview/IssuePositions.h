// CIssuePositions: where the annotated source view writes each issue's markers. Positions are
// the stored 32-bit values; 0, negative and far positions are kept (the walk never reaches them,
// so they are written after the source like any position beyond its end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CIssuePositions {
public:
    // The issues (indexes into the writer's list) at one position.
    struct List {
        std::vector<size_t> issues;
        bool written = false;
    };
    struct Line {
        int32_t maxColumn = INT32_MIN;
        std::map<int32_t, List> columns;
    };
    using Lines = std::map<int32_t, Line>;

    // Enters an issue at a position (once per recorded position).
    void Add(size_t issue, int32_t line, int32_t column);
    bool Empty() const { return m_lines.empty(); }
    Lines& GetLines() { return m_lines; }
    const Lines& GetLines() const { return m_lines; }

    // A cursor over the unwritten lists in line and column order.
    class Cursor {
    public:
        explicit Cursor(CIssuePositions& positions);
        // Moves to the first unwritten list at (line, column) or after it.
        void SkipTo(int32_t line, int32_t column);
        bool AtEnd() const { return m_line == m_end; }
        int32_t LineNumber() const { return m_line->first; }
        int32_t ColumnNumber() const { return m_column->first; }
        List& Current() const { return m_column->second; }
        // Moves past the current list.
        void Next();

    private:
        void Settle();
        Lines::iterator m_line;
        Lines::iterator m_end;
        std::map<int32_t, List>::iterator m_column;
    };

private:
    Lines m_lines;
};
