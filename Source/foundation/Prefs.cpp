// The settings object: its construction, load and save, the services on its settings, and the
// global object.
#include "foundation/Prefs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "foundation/DebugLog.h"
#include "foundation/Error.h"
#include "foundation/MiscUtil.h"
#include "foundation/PathUtil.h"
#include "foundation/PersistentClass.h"
#include "foundation/ProductVersion.h"
#include "foundation/SettingsConnection.h"
#include "foundation/TempFiles.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/Url.h"

namespace fs = std::filesystem;

namespace {

// Returned by GetRulePriority when this object's key holds no stored priority for a rule.
constexpr uint16_t kDefaultRulePriority = 6;
// One day in file-time units: 86,400 seconds at 10,000,000 units a second.
constexpr int64_t kFileTimeUnitsPerDay = 864'000'000'000;
constexpr uint32_t kNoiseWordsStringId = 50008;
// Returned by GetUserAgent for form 2.
constexpr char kFirefoxUserAgent[] =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.9.0.5) Gecko/2008120122 Firefox/3.0.5";
// The number of tool slots FillToolDefaults keeps in "Tool Paths"; each slot n is filled from
// kToolCandidates[n].
constexpr size_t kToolCount = 2;
// The programs looked for on $PATH for the empty tool entries: the HTML editor, the text editor.
const std::vector<const char*> kToolCandidates[kToolCount] = {
    {"bluefish", "geany"},
    {"gedit", "gnome-text-editor", "kate", "mousepad", "xed", "pluma"},
};
// Put into "Accept Types" only when the list is empty after a load.
const char* const kDefaultAcceptTypes[] = {"text/*", "image/*", "application/pdf"};

// An empty folder stays empty rather than becoming "/".
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string FindInstallFolder()
{
    // The variable is used only when it holds an absolute path; a relative or unset value falls
    // back to the program's folder.
    const char* home = std::getenv("QUORVALE_HOME");
    if (home != nullptr && home[0] == '/')
        return WithSlash(home);
    // The build tree keeps data/ beside the program; an installed program finds it under
    // share/quorvale next to its bin folder.
    std::string folder = GetProgramFolder();
    std::error_code ec;
    // is_directory with an error code gives false on any failure, so a folder that cannot be
    // examined counts as missing and the program's folder is returned.
    if (!fs::is_directory(folder + "Templates", ec)) {
        std::string installed = folder + "../share/quorvale/";
        if (fs::is_directory(installed + "Templates", ec))
            return installed;
    }
    return folder;
}

// Folder failures are logged and otherwise ignored: whoever writes there reports them.
void MakeFolder(const std::string& folder)
{
    // MakePrivateFolderPath reports failure as an errno value, which strerror turns into text for
    // the log.
    if (int error = MakePrivateFolderPath(folder); error != 0)
        LogPrintf(LOG_ERRORS, "CPrefs: cannot make the folder %s: %s\n", folder.c_str(), std::strerror(error));
}

std::string_view TrimBlanks(std::string_view text)
{
    // Only spaces and tabs are trimmed; "  text/html \t" gives "text/html", and a text of blanks
    // only gives an empty view.
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

std::string PriorityValueName(std::string_view ruleId)
{
    // A rule id "X" is stored under the value name "X-Priority".
    return std::string(ruleId) + "-Priority";
}

// Never destroyed by a static destructor: the global object goes only through
// DestroyGlobalPrefs, while the log and the store still exist.
std::unique_ptr<CPrefs>& GlobalSlot()
{
    // Heap-allocated and never freed, so the slot is still valid when DestroyGlobalPrefs runs late
    // in shutdown.
    static auto* s_slot = new std::unique_ptr<CPrefs>;
    return *s_slot;
}

} // namespace

std::vector<std::string> ListTemplateNames(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // The error-code overloads never throw: a folder that is missing or unreadable gives an empty
    // list, and an error while advancing ends the loop with what was found so far.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code statError;
        // A status error counts as not a regular file, so such an entry is left out.
        if (FindNoCase(name, ".xsl") && fs::is_regular_file(it->status(statError)))
            names.push_back(std::move(name));
    }
    // Case-insensitive order, with names that differ only in case ordered by their bytes, so the
    // order stays the same between runs; the "DefaultStyle" numbers from 100 are positions in this
    // list.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        int order = CompareNoCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

CPrefs::CPrefs(std::string_view siteUrl, PrefsRole role, SettingsStore* store)
    : m_siteUrl(siteUrl), m_global(role == PrefsRole::Global), m_store(store)
{
#define QV_PREFS_LONG_ENTRY(member, name, value, marks) Entry{&member, marks},
#define QV_PREFS_STR_ENTRY(kind, member, name, value, marks) Entry{&member, marks},
#define QV_PREFS_LIST_ENTRY(kind, member, name, prefix, marks) Entry{&member, marks},
#define QV_PREFS_COLORS_ENTRY(member, name, marks) Entry{&member, marks},
    // One entry per setting, in member order, holding a pointer to the member and its marks; Load
    // and Save walk this table, and the pointers are the reason copying is deleted.
    m_table = {QV_PREFS_SETTINGS(QV_PREFS_LONG_ENTRY, QV_PREFS_STR_ENTRY, QV_PREFS_LIST_ENTRY, QV_PREFS_COLORS_ENTRY)};
#undef QV_PREFS_LONG_ENTRY
#undef QV_PREFS_STR_ENTRY
#undef QV_PREFS_LIST_ENTRY
#undef QV_PREFS_COLORS_ENTRY

    // The order matters: ListTemplates must run before Load, whose style check counts
    // xslTemplates; homePage needs welcomePage from ComputeFolders; and Load opens the key named
    // by m_siteSuffix.
    ApplyDefaults();
    ComputeFolders();
    ListTemplates();
    homePage = CreateFileUrl(welcomePage);
    m_siteSuffix = MakeSiteSuffix(siteUrl);
    m_extension = MakePrefsExtension();
    Load();
    // The dialogs start here; the process's current folder stays as it is, since the command
    // line's relative paths are read against it.
    std::error_code ec;
    // A missing or vanished stored folder falls back to the documents folder, which may itself be
    // empty when it cannot be found.
    if (defaultDir.Get().empty() || !fs::exists(fs::path(defaultDir.Get()), ec))
        defaultDir = GetSpecialFolderPath(SpecialFolder::Documents);
    // Counted on every construction; the new count is stored only if a later save succeeds.
    timesRun = timesRun + 1;
}

CPrefs::~CPrefs()
{
    // The destructor must not throw: a CError arrives as a pointer and CErrorHolder takes
    // ownership of it, while library exceptions are only logged.
    try {
        // Emptying the restart values before the save stores them empty, so the next start does
        // not resume.
        if (!keepRestartState) {
            restartStateFile = "";
            restartSiteFile = "";
            restartUrl = "";
        }
        if (saveAtEnd)
            Save();
    } catch (CError* e) {
        CErrorHolder held(e);
        LogPrintf(LOG_ERRORS, "CPrefs::~CPrefs: the save failed with error %u\n", held->GetCode());
    } catch (const std::exception& e) {
        LogPrintf(LOG_ERRORS, "CPrefs::~CPrefs: the save failed: %s\n", e.what());
    }
    m_defaultStyle.reset();
    // Only the object main made owns the folder: a check's settings object without an address
    // must not take the running program's files with it.
    if (m_global && !keepRestartState)
        RemoveProcessTempFolder();
}

void CPrefs::ApplyDefaults()
{
// Numeric settings and colours are always reset, but string and list settings marked kPrefsNever
// keep their values, so homePage and the template lists survive the reset a failed load does.
#define QV_PREFS_LONG_DEFAULT(member, name, value, marks) member = value;
#define QV_PREFS_STR_DEFAULT(kind, member, name, value, marks) \
    if ((marks) != kPrefsNever)                                \
        member = value;
#define QV_PREFS_LIST_DEFAULT(kind, member, name, prefix, marks) \
    if ((marks) != kPrefsNever)                                  \
        member.SetItems({});
#define QV_PREFS_COLORS_DEFAULT(member, name, marks) member.SetDefaults();
    QV_PREFS_SETTINGS(QV_PREFS_LONG_DEFAULT, QV_PREFS_STR_DEFAULT, QV_PREFS_LIST_DEFAULT, QV_PREFS_COLORS_DEFAULT)
#undef QV_PREFS_LONG_DEFAULT
#undef QV_PREFS_STR_DEFAULT
#undef QV_PREFS_LIST_DEFAULT
#undef QV_PREFS_COLORS_DEFAULT
    prefsSiteUrl = m_siteUrl;
    // The map font's default depends on the machine's interface font, so it is set after the table
    // defaults.
    mapFontName = GetUiFontName();
}

void CPrefs::ComputeFolders()
{
    installFolder = FindInstallFolder();
    graphicsFolder = installFolder + "Graphics/";
    helpFolder = installFolder + "Help/";
    helpFile = helpFolder + "index.htm";
    welcomePage = helpFolder + "App/welcome.htm";
    templatesFolder = installFolder + "Templates/";
    mapTemplatesFolder = templatesFolder + "Maps/";
    reportTemplatesFolder = templatesFolder + "Reports/";
    exportReportsFolder = installFolder + "Exports/Reports/";
    schemasFolder = installFolder + "Schemas/";
    rulesFolder = installFolder + "Rules/";
    ruleFile = rulesFolder + "current.ruleset";

    // The data folders are only read here: whoever writes into one makes it, so that a run
    // leaves nothing in the user's folders that it did not need.
    dataFolder = GetAppDataFolder();
    dataSchemasFolder = dataFolder + "Schemas/";
    dataRulesFolder = dataFolder + "Rules/";
    dataRuleFile = dataRulesFolder + "current.ruleset";

    // Without it the program cannot write its outputs: its error stops the construction.
    tempFolder = GetProcessTempFolder();
    thumbnailsFolder = tempFolder + "Thumbnails/";
    MakeFolder(thumbnailsFolder);

    // The noise words come from a string resource, not from the settings store.
    noiseWords = LoadUtf8String(kNoiseWordsStringId);
}

void CPrefs::ListTemplates()
{
    xslTemplates.SetItems(ListTemplateNames(mapTemplatesFolder));
    xslExportTemplates.SetItems(ListTemplateNames(exportReportsFolder));
}

std::string CPrefs::MakeSiteSuffix(std::string_view siteUrl)
{
    // Every "\", "/" and ":" becomes "_"; "a:b/c" gives "\Sites\a_b_c".
    if (siteUrl.empty())
        return {};
    std::string suffix = "\\Sites\\";
    for (char c : siteUrl)
        suffix += (c == '\\' || c == '/' || c == ':') ? '_' : c;
    return suffix;
}

int32_t CPrefs::CheckDefaultStyle(int32_t style, size_t templateCount)
{
    // Styles 0 to 6 are the built-in ones; 100 onward index the map templates: with 3 templates
    // 100 to 102 stay, 103 becomes 2, and so does -1.
    if (style >= 0 && style <= 6)
        return style;
    // The bound is computed in 64-bit unsigned arithmetic, so adding 99 to the template count
    // stays exact.
    if (style >= 100 && static_cast<uint64_t>(style) <= 99 + static_cast<uint64_t>(templateCount))
        return style;
    return 2;
}

bool CPrefs::Load()
{
    uint32_t error = 0;
    {
        CPrefsKeyScope scope = OpenPrefsKey(m_siteSuffix, SettingsAccess::Read, m_store);
        if (scope.IsUsable()) {
            for (const Entry& entry : m_table) {
                // Settings marked kPrefsRead only, such as "MaxPageCount", are read here but never
                // written by Save.
                if (entry.marks & kPrefsRead)
                    entry.value->Load();
            }
            m_extension->Load();
            // The style check, default style and tool defaults run here only after a clean read;
            // after an error the failure path below runs them on the defaults.
            if (scope.GetError() == 0) {
                CheckStyleSetting();
                if (m_global)
                    m_defaultStyle = MakeDefaultStyle(*this);
                FillToolDefaults();
            }
        }
        error = scope.Close();
    }
    // Never stored, so every load sets it back to 3.
    browserFontSize = 3;
    // Remembered so that Save refuses to write defaults over settings it could not read.
    m_loadFailed = error != 0;
    if (!m_loadFailed)
        return true;

    // Nothing half-read stays, and a save would overwrite stored settings with defaults.
    LogPrintf(LOG_ERRORS, "CPrefs::Load%s: error %u, the defaults are used and nothing will be saved\n",
              m_siteSuffix.c_str(), error);
    ApplyDefaults();
    // A fresh extension replaces the one that may hold half-read values.
    m_extension = MakePrefsExtension();
    CheckStyleSetting();
    if (m_global)
        m_defaultStyle = MakeDefaultStyle(*this);
    FillToolDefaults();
    return false;
}

bool CPrefs::Save()
{
    // Returns before opening the key, so nothing at all is written after a failed load.
    if (m_loadFailed) {
        LogPrintf(LOG_ERRORS, "CPrefs::Save%s: not saved, the settings could not be read\n", m_siteSuffix.c_str());
        return false;
    }
    uint32_t error = 0;
    {
        CPrefsKeyScope scope = OpenPrefsKey(m_siteSuffix, SettingsAccess::Write, m_store);
        if (scope.IsUsable()) {
            // Set inside the usable scope and before the entries are written, so the new date is
            // saved with them.
            lastWrite = GetCurrentHttpDate();
            for (const Entry& entry : m_table) {
                if (entry.marks & kPrefsWrite)
                    entry.value->Save();
            }
            m_extension->Save();
        }
        error = scope.Close();
    }
    if (error != 0)
        LogPrintf(LOG_ERRORS, "CPrefs::Save%s: error %u, nothing was saved\n", m_siteSuffix.c_str(), error);
    return error == 0;
}

bool CPrefs::CheckStyleSetting()
{
    // Returns true only when the value had to be replaced, which is what ValidateMapStyles tests.
    int32_t checked = CheckDefaultStyle(defaultStyle, xslTemplates.GetCount());
    if (checked == defaultStyle)
        return false;
    defaultStyle = checked;
    return true;
}

void CPrefs::FillToolDefaults()
{
    // The list is padded first so that GetAt and SetAt are valid for every slot.
    while (toolPaths.GetCount() < kToolCount)
        toolPaths.Add("");
    for (size_t n = 0; n < kToolCount; ++n) {
        // A path the user set is kept; an empty slot takes the first candidate found on $PATH and
        // stays empty when none is found.
        if (!toolPaths.GetAt(n)->empty())
            continue;
        for (const char* candidate : kToolCandidates[n]) {
            if (std::string found = FindExecutableOnPath(candidate); !found.empty()) {
                toolPaths.SetAt(n, found);
                break;
            }
        }
    }
    if (acceptTypes.GetCount() == 0) {
        for (const char* type : kDefaultAcceptTypes)
            acceptTypes.Add(type);
    }
}

std::string CPrefs::GetUserAgent(int form) const
{
    std::string own = std::string(kProductName) + "/" + std::string(kProductVersion);
    // Form -1 is resolved to the stored setting first; with its default 0 the answer is the
    // embedded browser's text, or our own when that is empty.
    if (form == -1)
        form = userAgent;
    if (form == 1)
        return own;
    if (form == 2)
        return kFirefoxUserAgent;
    std::string browser = GetBrowserUserAgent();
    return browser.empty() ? own : browser;
}

uint16_t CPrefs::GetRulePriority(std::string_view ruleId)
{
    // Stays 6 when the key cannot be opened, the value is absent, or it is not stored as a DWORD.
    uint32_t priority = kDefaultRulePriority;
    CPrefsKeyScope scope = OpenPrefsKey(m_siteSuffix, SettingsAccess::Read, m_store);
    scope.Run("reading a rule priority", [&](SettingsStore& store) {
        std::optional<SettingsKeyId> key = scope.GetReadKey();
        std::optional<StoredValue> value = key ? store.QueryValue(*key, PriorityValueName(ruleId)) : std::nullopt;
        if (std::optional<uint32_t> stored = value ? value->AsDword() : std::nullopt)
            priority = *stored;
    });
    return static_cast<uint16_t>(priority);
}

void CPrefs::SetRulePriority(std::string_view ruleId, uint16_t priority)
{
    // The comparison uses the stored value or the default 6, so setting 6 for a rule with nothing
    // stored writes nothing.
    if (GetRulePriority(ruleId) == priority)
        return;
    CPrefsKeyScope scope = OpenPrefsKey(m_siteSuffix, SettingsAccess::Write, m_store);
    scope.Run("writing a rule priority", [&](SettingsStore& store) {
        store.SetDword(scope.GetWriteKey(), PriorityValueName(ruleId), priority);
    });
    scope.Close();
}

bool CPrefs::IsAcceptedMimeType(std::string_view mimeType) const
{
    // " text/html ; charset=utf-8" gives "text/html"; a value that is only parameters or blanks
    // gives an empty type, which never matches.
    std::string_view type = TrimBlanks(mimeType.substr(0, mimeType.find(';')));
    if (type.empty())
        return false;
    return std::any_of(acceptTypes.GetItems().begin(), acceptTypes.GetItems().end(),
                       [&](const std::string& entry) { return EqualsNoCase(TrimBlanks(entry), type); });
}

FILETIME CPrefs::GetNewPageCutoffTime() const
{
    // Computed in 128 bits so that a large day count cannot overflow: 14 days subtracts
    // 12,096,000,000,000 units; a result below 0 becomes 0 and one above the FILETIME range
    // becomes its maximum.
    __int128 cutoff = static_cast<__int128>(GetSystemFileTime()) -
                      static_cast<__int128>(newPageDays.Get()) * kFileTimeUnitsPerDay;
    if (cutoff < 0)
        return 0;
    if (cutoff > static_cast<__int128>(std::numeric_limits<FILETIME>::max()))
        return std::numeric_limits<FILETIME>::max();
    return static_cast<FILETIME>(cutoff);
}

std::string CPrefs::GetAppDataFolder() const
{
    return GetUserDataFolder();
}

void CPrefs::ValidateMapStyles()
{
    if (!CheckStyleSetting() || !m_global)
        return;
    CPrefsKeyScope scope = OpenPrefsKey(m_siteSuffix, SettingsAccess::Read, m_store);
    m_defaultStyle = MakeDefaultStyle(*this);
}

void CPrefs::RememberCurrentDirectory(std::string_view folder)
{
    // Only the member changes; the folder reaches the store with the next save.
    defaultDir = folder;
}

void CreateGlobalPrefs()
{
    std::unique_ptr<CPrefs>& slot = GlobalSlot();
    // A second call keeps the existing object; if the constructor throws, the slot stays empty and
    // HasGlobalPrefs stays false.
    if (!slot)
        slot = std::make_unique<CPrefs>("", PrefsRole::Global);
}

CPrefs& GetGlobalPrefs()
{
    std::unique_ptr<CPrefs>& slot = GlobalSlot();
    if (!slot)
        throw new CInternalError(QV_SOURCE_FILE, __LINE__);
    return *slot;
}

bool HasGlobalPrefs()
{
    return GlobalSlot() != nullptr;
}

void DestroyGlobalPrefs()
{
    std::unique_ptr<CPrefs>& slot = GlobalSlot();
    if (!slot)
        return;
    // The clean-up gets the map extension while the object still exists; the reset then runs the
    // destructor's save, and the store is closed last so that save still has it.
    ShutdownCleanup(slot->mapExtension.Get());
    slot.reset();
    CloseSettingsStore();
}
