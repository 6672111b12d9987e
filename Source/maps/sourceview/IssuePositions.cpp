// CIssuePositions and its cursor.
#include "maps/sourceview/IssuePositions.h"

#include <algorithm>

void CIssuePositions::Add(size_t issue, int32_t line, int32_t column)
{
    // operator[] creates the line and the column's list on first use; maxColumn starts at
    // INT32_MIN, so the first column entered always replaces it.
    Line& entry = m_lines[line];
    entry.maxColumn = std::max(entry.maxColumn, column);
    entry.columns[column].issues.push_back(issue);
}

CIssuePositions::Cursor::Cursor(CIssuePositions& positions)
    : m_line(positions.m_lines.begin()), m_end(positions.m_lines.end())
{
    // m_column is set only when there are lines; with none, AtEnd holds at once.
    if (m_line != m_end)
        m_column = m_line->second.columns.begin();
    Settle();
}

void CIssuePositions::Cursor::Settle()
{
    // Past written lists and lines whose lists are all behind.
    while (m_line != m_end) {
        auto& columns = m_line->second.columns;
        // Skips lists already marked written, and moves to the next line's first column when a
        // line runs out.
        while (m_column != columns.end() && m_column->second.written)
            ++m_column;
        if (m_column != columns.end())
            return;
        if (++m_line != m_end)
            m_column = m_line->second.columns.begin();
    }
}

void CIssuePositions::Cursor::SkipTo(int32_t line, int32_t column)
{
    while (m_line != m_end && m_line->first < line) {
        if (++m_line != m_end)
            m_column = m_line->second.columns.begin();
    }
    // A cursor already past the target line stays put; on the target line it only moves forward,
    // with lower_bound finding the first column not before the target.
    if (m_line != m_end && m_line->first == line) {
        auto& columns = m_line->second.columns;
        if (m_column != columns.end() && m_column->first < column)
            m_column = columns.lower_bound(column);
    }
    Settle();
}

void CIssuePositions::Cursor::Next()
{
    if (m_line == m_end)
        return;
    // Settle then also passes any written lists after the current one.
    ++m_column;
    Settle();
}
