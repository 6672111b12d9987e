// CMapStyle: how a map looks and which kind of map it makes. The base holds what every kind
// shares (how pages are labelled and addressed, whether new pages and errors are marked, the
// map font and the HTML template of picture maps); each kind adds its own settings and says its
// kind number, which selects the map class. Every map owns one style and saves it with itself;
// the global settings object keeps the application's default style, which new maps clone.
//
// Each setting is a settings value carrying its registry name, so a style loads from and saves
// to whatever settings key is open (LoadFromRegistry, SaveToRegistry). Values read from a
// document are taken as they are; every use of them is safe for any number or text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/PersistentClassTable.h"
#include "foundation/PrefsValue.h"
#include "platform/gfx/Canvas.h"

class CPrefs;

// Kind numbers of the styles.
inline constexpr int32_t kErrMapStyleKind = -1;      // issue dashboard
inline constexpr int32_t kSimErrMapStyleKind = -2;   // isometric issue map
inline constexpr int32_t kSimMapStyleKind = 6;       // isometric tower map
inline constexpr int32_t kXmlMapStyleKindBase = 100; // XSL map: 100 + the template's index

// titleStyle values: how a page is labelled (PageLabels.h).
inline constexpr int32_t kTitleShort = 0;        // short title; the short name after a failure
inline constexpr int32_t kTitleFull = 1;         // title; the short name after a failure
inline constexpr int32_t kTitleShortName = 2;    // short name of the address
inline constexpr int32_t kTitleShortAndName = 3; // short title and, when it adds something, the short name
inline constexpr int32_t kTitleAbsoluteUrl = 4;  // the absolute address
// urlStyle values: how a page is addressed.
inline constexpr int32_t kUrlAbsolute = 0;
inline constexpr int32_t kUrlRelative = 1; // relative to the page's site

// mapFontStyle bits.
inline constexpr int32_t kMapFontBold = 0x1;
inline constexpr int32_t kMapFontItalic = 0x2;

// The "templatePath" text that stands for the default template (any letter case).
inline constexpr std::string_view kDefaultTemplateKeyword = "default";

class CMapStyle : public CPersistentObj {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CMapStyle").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CMapStyle").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CMapStyle").standalone;

    ~CMapStyle() override;
    CMapStyle& operator=(const CMapStyle&) = delete;

    // The record of the base, read by the style's own stored version; later items keep their
    // values. Write always writes the current layout.
    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    bool IsValid() const override { return true; }
    uint32_t CountObjects() const override { return 1; }
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    // A new style of the same kind with the same settings. The copy has not read the store, so
    // its SaveToRegistry writes every value.
    virtual std::unique_ptr<CMapStyle> Clone() const = 0;
    // Read or write the settings in the settings key that is open (nothing without one):
    // "titleStyle", "urlStyle", "showWhatsNew", "showErrors", "mapFontName",
    // "mapFontPointSize", "mapFontStyle", in that order; never "templatePath". Names compare
    // without case, so "mapFontName" is the key's "MapFontName".
    virtual void LoadFromRegistry();
    virtual void SaveToRegistry();
    virtual int32_t GetKind() const = 0;

    int32_t GetTitleStyle() const { return m_titleStyle; }
    void SetTitleStyle(int32_t value) { m_titleStyle = value; }
    int32_t GetUrlStyle() const { return m_urlStyle; }
    void SetUrlStyle(int32_t value) { m_urlStyle = value; }
    int32_t GetShowWhatsNew() const { return m_showWhatsNew; }
    void SetShowWhatsNew(int32_t value) { m_showWhatsNew = value; }
    int32_t GetShowErrors() const { return m_showErrors; }
    void SetShowErrors(int32_t value) { m_showErrors = value; }
    int32_t GetFontPointSize() const { return m_mapFontPointSize; }
    void SetFontPointSize(int32_t value) { m_mapFontPointSize = value; }
    int32_t GetFontStyle() const { return m_mapFontStyle; }
    void SetFontStyle(int32_t value) { m_mapFontStyle = value; }
    const std::string& GetFontName() const { return m_mapFontName.Get(); }
    void SetFontName(std::string_view name) { m_mapFontName = name; }

    // The "templatePath" text as stored: "default" or a path.
    const std::string& GetTemplatePathSetting() const { return m_templatePath.Get(); }
    // The template file: the default template path when the setting is "default" in any
    // letter case, else the setting.
    std::string GetTemplatePath() const;
    // Stores "default" when path is exactly the default template path, else path. Paths that
    // differ in letter case name different files here.
    void SetTemplatePath(std::string_view path);
    // The templates folder of the settings the style was made from + "Template.htm".
    const std::string& GetDefaultTemplatePath() const { return m_defaultTemplatePath; }

    // The map font for a device of dpiY logical pixels per inch (96 headless): the height is
    // -points * dpiY / 72 rounded to nearest and saturated; bold and italic from
    // "mapFontStyle"; the face cut to at most 31 bytes on a character boundary.
    FontDesc GetLogFont(int dpiY) const;

protected:
    // The defaults, with the map font and templates folder taken from prefs.
    explicit CMapStyle(const CPrefs& prefs);
    // The defaults from the global settings when they exist, else from the settings' own table
    // (8 points, the user-interface font, no templates folder). For reading documents.
    CMapStyle();
    // Copies the values, not what the source knows of the store.
    CMapStyle(const CMapStyle& other);

    // Load or save each value in the open settings key, in order.
    static void LoadValues(std::initializer_list<CPrefsValue*> values);
    static void SaveValues(std::initializer_list<CPrefsValue*> values);

private:
    struct FontDefaults;
    explicit CMapStyle(const FontDefaults& defaults);

    CPrefsLong m_titleStyle{"titleStyle", 0};
    CPrefsLong m_urlStyle{"urlStyle", 0};
    CPrefsLong m_showWhatsNew{"showWhatsNew", 0};
    CPrefsLong m_showErrors{"showErrors", 1};
    CPrefsLong m_mapFontPointSize{"mapFontPointSize", 0};
    CPrefsLong m_mapFontStyle{"mapFontStyle", 0};
    CPrefsUtfStr m_mapFontName{"mapFontName"};
    CPrefsUtfStr m_templatePath{"templatePath", kDefaultTemplateKeyword};
    std::string m_defaultTemplatePath;
};
