// CReportStage: a report's files are written into a fresh folder beside their place and moved
// into place together at the end, so that a report that fails half-way, or cannot be moved,
// leaves the previous report as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

class CReportStage {
public:
    // Makes the stage: a new folder ".report-new-XXXXXX" inside folder (which must exist). A
    // folder that cannot be made is a CWriteError naming it.
    explicit CReportStage(const std::string& folder);
    // Removes the stage with whatever is still in it.
    ~CReportStage();
    CReportStage(const CReportStage&) = delete;
    CReportStage& operator=(const CReportStage&) = delete;

    // The stage folder, ending in "/".
    const std::string& Path() const { return m_stage; }

    // Moves every entry of the stage into the folder; an entry of the same name there is
    // replaced (a file by a file, a folder with all it holds by a folder). All or nothing: an
    // entry of the other kind in the way, or a move that fails, puts back what was moved and
    // throws a CWriteError naming the entry's place; the folder then holds the old entries.
    void Commit();

private:
    // Puts the moved entries back (newest first); false when one could not be put back (logged;
    // its old entry then stays in the set-aside folder).
    bool Restore(const std::vector<std::pair<std::string, bool>>& moved);

    std::string m_folder; // ends in "/"
    std::string m_stage;  // ends in "/"
    std::string m_aside;  // the old entries during a commit, ends in "/"; "" until made
    bool m_keepAside = false;
};
