// CPrefs, the settings object: a member for every setting, read from the settings store when the
// object is made and written back when it goes, and the folders of the installation, the
// per-user data and this process's temporary files.
//
// One global object lives from start-up to process end (CreateGlobalPrefs, GetGlobalPrefs); a
// check owns one more for its start address, kept under "Sites\<address>". Components read the
// members directly. A save writes only what changed since the values were read, so two processes
// that share the store (the program and a scheduled run) keep each other's changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileTime.h"
#include "foundation/PrefsHooks.h"
#include "foundation/PrefsList.h"
#include "foundation/PrefsValue.h"

// Where a setting goes: read at load, written at save.
inline constexpr unsigned kPrefsRead = 1;
inline constexpr unsigned kPrefsWrite = 2;
inline constexpr unsigned kPrefsReadWrite = kPrefsRead | kPrefsWrite;
inline constexpr unsigned kPrefsNever = 0;

// Every setting in member order: LONG(member, name, default, marks), STR(kind, member, name,
// default, marks), LIST(kind, member, name, item prefix, marks), COLORS(member, name, marks).
// The page budgets bound what one page may cost while it is read (0 or less: no bound):
// "MaxBodySize" the bytes of an answer's body that are fetched, "MaxModelElements" the elements
// of one page model, "MaxCssTerms" the value terms of one style sheet.
// Defaults that depend on the machine ("MapFontName", "PrefsSiteUrl", "HomePage", the template
// lists, "DefaultDir", "Tool Paths", "Accept Types") are made by the constructor and the load.
#define QV_PREFS_SETTINGS(LONG, STR, LIST, COLORS)                                               \
    STR(CPrefsUtfStr, lastWrite, "LastWrite", "", kPrefsReadWrite)                               \
    STR(CPrefsUtfStr, prefsSiteUrl, "PrefsSiteUrl", "", kPrefsReadWrite)                         \
    LONG(sitesMapped, "SitesMapped", 0, kPrefsReadWrite)                                         \
    LONG(pagesMapped, "PagesMapped", 0, kPrefsReadWrite)                                         \
    LONG(mappingTime, "MappingTime", 0, kPrefsReadWrite)                                         \
    LONG(timesRun, "TimesRun", 0, kPrefsReadWrite)                                               \
    LONG(pageTimeout, "PageTimeout", 60000, kPrefsReadWrite)                                     \
    LONG(pageDelay, "PageDelay", 100, kPrefsReadWrite)                                           \
    LONG(checkThreads, "CheckThreads", 0, kPrefsReadWrite)                                       \
    LONG(frameDelay, "FrameDelay", 5000, kPrefsReadWrite)                                        \
    LONG(appletDelay, "AppletDelay", 12000, kPrefsReadWrite)                                     \
    LONG(defaultStyle, "DefaultStyle", 1, kPrefsReadWrite)                                       \
    LONG(crawlDepth, "CrawlDepth", 0x7FFFFFFE, kPrefsReadWrite)                                  \
    LONG(useDirPaths, "UseDirPaths", 0, kPrefsReadWrite)                                         \
    LONG(useAreaTags, "UseAreaTags", 1, kPrefsReadWrite)                                         \
    LONG(useParamTags, "UseParamTags", 0, kPrefsReadWrite)                                       \
    LONG(parseJavaScript, "ParseJavaScript", 0, kPrefsReadWrite)                                 \
    LONG(visitSubDomains, "VisitSubDomains", 0, kPrefsReadWrite)                                 \
    LONG(useRobotProtocol, "UseRobotProtocol", 1, kPrefsReadWrite)                               \
    LONG(useCacheWhileMapping, "UseCacheWhileMapping", 0, kPrefsReadWrite)                       \
    LONG(ignoreCgiScripts, "IgnoreCGIScripts", 0, kPrefsReadWrite)                               \
    LONG(newPageDays, "NewPageDays", 14, kPrefsReadWrite)                                        \
    LONG(tipFlags, "TipFlags", 0, kPrefsReadWrite)                                               \
    LONG(asyncCalls, "AsyncCalls", 1, kPrefsReadWrite)                                           \
    LONG(offscreenThumbs, "OffscreenThumbs", 1, kPrefsReadWrite)                                 \
    LONG(showPublishMenu, "ShowPublishMenu", 0, kPrefsReadWrite)                                 \
    LIST(CPrefsOsStrList, recentUrlList, "Recent URL List", "Url", kPrefsReadWrite)              \
    LIST(CPrefsUtfStrList, blockedUrlList, "Blocked URL List", "Url", kPrefsReadWrite)           \
    LIST(CPrefsUtfStrList, seoKeywordList, "SEO Keyword List", "Key", kPrefsReadWrite)           \
    LIST(CPrefsUtfStrList, errorKeywordList, "Error Keyword List", "Key", kPrefsReadWrite)       \
    LIST(CPrefsUtfStrList, ignoredRuleList, "Ignored Rule List", "Rule", kPrefsReadWrite)        \
    LIST(CPrefsOsStrList, toolPaths, "Tool Paths", "Tool", kPrefsReadWrite)                      \
    LIST(CPrefsUtfStrList, subsiteUrlList, "Subsite URL List", "Url", kPrefsReadWrite)           \
    LIST(CPrefsOsStrList, xslTemplates, "XSL Templates", "Xsl", kPrefsNever)                     \
    LIST(CPrefsOsStrList, xslExportTemplates, "XSL Export Templates", "Xsl", kPrefsNever)        \
    LIST(CPrefsUtfStrList, acceptTypes, "Accept Types", "Mime", kPrefsReadWrite)                 \
    STR(CPrefsOsStr, homePage, "HomePage", "", kPrefsNever)                                      \
    STR(CPrefsOsStr, defaultDir, "DefaultDir", "", kPrefsReadWrite)                              \
    STR(CPrefsOsStr, mapExtension, "MapExtension", ".htm", kPrefsReadWrite)                      \
    STR(CPrefsOsStr, mapFontName, "MapFontName", "", kPrefsReadWrite)                            \
    LONG(mapFontPointSize, "MapFontPointSize", 8, kPrefsReadWrite)                               \
    LONG(mapTextColor, "MapTextColor", 0, kPrefsReadWrite)                                       \
    LONG(mapBackColor, "MapBackColor", 0xFFFFFF, kPrefsReadWrite)                                \
    LONG(mapFrameColor, "MapFrameColor", 0, kPrefsReadWrite)                                     \
    COLORS(customColors, "CustomColors", kPrefsReadWrite)                                        \
    LONG(treeViewText, "TreeViewText", 2, kPrefsReadWrite)                                       \
    STR(CPrefsOsStr, restartStateFile, "RestartStateFile", "", kPrefsReadWrite)                  \
    STR(CPrefsOsStr, restartSiteFile, "RestartSiteFile", "", kPrefsReadWrite)                    \
    STR(CPrefsOsStr, restartUrl, "RestartUrl", "", kPrefsReadWrite)                              \
    LONG(maxPageWeight, "MaxPageWeight", 0, kPrefsReadWrite)                                     \
    LONG(maxExternalPageCount, "MaxExternalPageCount", 1, kPrefsReadWrite)                       \
    LONG(maxPageCount, "MaxPageCount", 15127, kPrefsRead)                                        \
    LONG(maxLinkCount, "MaxLinkCount", 151270, kPrefsRead)                                       \
    LONG(maxIssueCount, "MaxIssueCount", 20, kPrefsReadWrite)                                    \
    LONG(maxLocationCount, "MaxLocationCount", 5, kPrefsReadWrite)                               \
    LONG(limitLinksOut, "LimitLinksOut", 500, kPrefsReadWrite)                                   \
    LONG(maxBodySize, "MaxBodySize", 32 << 20, kPrefsReadWrite)                                  \
    LONG(maxModelElements, "MaxModelElements", 200000, kPrefsReadWrite)                          \
    LONG(maxCssTerms, "MaxCssTerms", 200000, kPrefsReadWrite)                                    \
    LONG(userAgent, "UserAgent", 0, kPrefsReadWrite)                                             \
    LONG(msXmlVersion, "MsXmlVersion", 6, kPrefsReadWrite)                                       \
    LONG(autoUpdate, "AutoUpdate", 0, kPrefsReadWrite)

enum class PrefsRole {
    PerCheck, // a check's settings (also one without a start address)
    Global,   // the one object main makes: it owns the default map style and the temporary folder
};

// The names of the regular files of a folder that match "*.xsl*", in a fixed order: the
// "DefaultStyle" numbers from 100 point into the list of the maps templates folder.
std::vector<std::string> ListTemplateNames(const std::string& folder);

class CPrefs {
public:
    // Builds the members with their defaults, computes the folders (making the temporary folder
    // and the thumbnails folder; the data folders are only named), lists the templates, loads
    // and counts the run. store: the settings store to use (tests), the process-wide one when null.
    // Throws the CWriteError of the temporary folder when it cannot be made.
    explicit CPrefs(std::string_view siteUrl, PrefsRole role = PrefsRole::PerCheck, SettingsStore* store = nullptr);
    // Empties the restart values (unless keepRestartState), saves (when saveAtEnd), destroys
    // the default map style, and for the global object (unless keepRestartState) removes the
    // temporary folder.
    ~CPrefs();
    CPrefs(const CPrefs&) = delete;
    CPrefs& operator=(const CPrefs&) = delete;

#define QV_PREFS_LONG_MEMBER(member, name, value, marks) CPrefsLong member{name, value};
#define QV_PREFS_STR_MEMBER(kind, member, name, value, marks) kind member{name, value};
#define QV_PREFS_LIST_MEMBER(kind, member, name, prefix, marks) kind member{name, prefix};
#define QV_PREFS_COLORS_MEMBER(member, name, marks) CPrefsColors member{name};
    QV_PREFS_SETTINGS(QV_PREFS_LONG_MEMBER, QV_PREFS_STR_MEMBER, QV_PREFS_LIST_MEMBER, QV_PREFS_COLORS_MEMBER)
#undef QV_PREFS_LONG_MEMBER
#undef QV_PREFS_STR_MEMBER
#undef QV_PREFS_LIST_MEMBER
#undef QV_PREFS_COLORS_MEMBER

    // Run-time fields, never stored. Folders end in "/".
    std::string installFolder; // $QUORVALE_HOME, else the program's folder
    std::string graphicsFolder;
    std::string helpFolder;
    std::string helpFile;
    std::string welcomePage;
    std::string templatesFolder;
    std::string mapTemplatesFolder;
    std::string reportTemplatesFolder;
    std::string exportReportsFolder;
    std::string schemasFolder;
    int schemasLocation = 1; // 2 selects the data folder's copy
    std::string rulesFolder;
    std::string ruleFile;
    int rulesLocation = 1;
    std::string dataFolder; // $XDG_DATA_HOME/Zentrova/Quorvale/
    std::string dataSchemasFolder;
    std::string dataRulesFolder;
    std::string dataRuleFile;
    std::string tempFolder; // this process's private temporary folder
    std::string thumbnailsFolder;
    std::string noiseWords;
    int browserFontSize = 3;
    bool saveAtEnd = true;
    bool keepRestartState = false;

    bool IsGlobal() const { return m_global; }
    // "" for the global object, "\Sites\" + the mangled start address for a check's.
    const std::string& GetSiteSuffix() const { return m_siteSuffix; }

    // Reads every setting marked for reading from this object's key, then the benchmark slot;
    // checks "DefaultStyle", makes the global object's default style, and fills the tool and
    // MIME-type defaults. On failure every setting is back at its default, the failure is
    // logged, and the object will not save. False when the key could not be read.
    bool Load();
    // Sets "LastWrite" and writes every setting marked for writing that changed, and the
    // benchmark slot, in one transaction: all of it is stored or none. False on failure (logged).
    bool Save();

    // The user-agent text for a form: -1 the "UserAgent" setting, 1 our own, 2 the fixed
    // Firefox text, any other the embedded browser's (our own when it has none).
    std::string GetUserAgent(int form) const;
    // The priority stored as id + "-Priority" in this object's key; 6 when there is none.
    uint16_t GetRulePriority(std::string_view ruleId);
    // Writes it only when it differs from the stored one (or from 6 when none is stored).
    void SetRulePriority(std::string_view ruleId, uint16_t priority);
    // The part of a MIME type before ";", without blanks and tabs around it, equals an entry of
    // "Accept Types" (ASCII letters without case). "text/*" matches only "text/*".
    bool IsAcceptedMimeType(std::string_view mimeType) const;
    // Now minus "NewPageDays" days; pages modified later count as new.
    FILETIME GetNewPageCutoffTime() const;
    // The data folder; it is not made here (whoever writes into it makes it).
    std::string GetAppDataFolder() const;
    // Checks "DefaultStyle" again; when it had to be replaced, the global object makes its
    // default style anew.
    void ValidateMapStyles();
    // The folder the user's last open or save dialog was in.
    void RememberCurrentDirectory(std::string_view folder);

    // The benchmark slot (a CBenchmarkSet once that factory is installed).
    CPrefsExtension& GetExtension() { return *m_extension; }
    // The global object's default map style; null for others or without a factory.
    CPersistentObj* GetDefaultStyle() const { return m_defaultStyle.get(); }

    // "\Sites\" + the address with every "\", "/" and ":" replaced by "_"; "" for "".
    static std::string MakeSiteSuffix(std::string_view siteUrl);
    // "DefaultStyle" as the load leaves it: -1 and unknown styles become 2.
    static int32_t CheckDefaultStyle(int32_t style, size_t templateCount);

private:
    struct Entry {
        CPrefsValue* value;
        unsigned marks;
    };

    void ApplyDefaults();
    void ComputeFolders();
    void ListTemplates();
    bool CheckStyleSetting();
    void FillToolDefaults();

    std::string m_siteUrl;
    std::string m_siteSuffix;
    bool m_global;
    SettingsStore* m_store;
    std::vector<Entry> m_table;
    std::unique_ptr<CPrefsExtension> m_extension;
    std::unique_ptr<CPersistentObj> m_defaultStyle;
    bool m_loadFailed = false;
};

// The global settings object: made by main after the debug log is set up (CError* thrown when
// it cannot be made), and destroyed at process end after the check has gone: ShutdownCleanup
// with its "MapExtension", then its save and clean-up, then the store is closed.
void CreateGlobalPrefs();
// Throws CInternalError when there is none.
CPrefs& GetGlobalPrefs();
bool HasGlobalPrefs();
void DestroyGlobalPrefs();
