// CErrMapStyle: the style of the issue dashboard, and the kind of the application's default
// style. It has no settings of its own; its record is the base record.
#pragma once

#include <memory>

#include "maps/MapStyle.h"

class CErrMapStyle : public CMapStyle {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CErrMapStyle").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CErrMapStyle").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CErrMapStyle").standalone;

    // Defaults from the global settings when they exist (see CMapStyle).
    CErrMapStyle() = default;
    explicit CErrMapStyle(const CPrefs& prefs) : CMapStyle(prefs) {}
    CErrMapStyle(const CErrMapStyle& other) = default;

    // The registry's factory for reading documents.
    static std::unique_ptr<CPersistentObj> CreateObject();

    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }
    std::unique_ptr<CMapStyle> Clone() const override;
    int32_t GetKind() const override { return kErrMapStyleKind; }
};

// A new dashboard style with the defaults: from prefs, or from the global settings when they
// exist. Without memory: the shared CMemFullError.
std::unique_ptr<CErrMapStyle> NewErrMapStyle();
std::unique_ptr<CErrMapStyle> NewErrMapStyle(const CPrefs& prefs);
