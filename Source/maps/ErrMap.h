// CErrMap: the map kind of the issue dashboard (style kind -1). Its record is the map's record.
// This class is the kind's persistent part: Create has nothing to build, and its Save is the
// map's, which writes the document, the output folder and the thumbnails, but no dashboard
// pages yet.
#pragma once

#include <memory>

#include "maps/SiteMap.h"

class CErrMapStyle;

class CErrMap : public CSiteMap {
public:
    static constexpr uint32_t kClassTag = PersistentClassInfoOf("CErrMap").tag;
    static constexpr uint16_t kClassVersion = PersistentClassInfoOf("CErrMap").version;
    static constexpr bool kStandalone = PersistentClassInfoOf("CErrMap").standalone;

    explicit CErrMap(std::unique_ptr<CErrMapStyle> style);
    // For reading: the style comes with the record.
    CErrMap() = default;
    static std::unique_ptr<CPersistentObj> CreateObject() { return std::make_unique<CErrMap>(); }

    void Read(CObjIStream& is) override;
    void Write(CObjOStream& os) const override;
    uint32_t GetClassTag() const override { return kClassTag; }
    uint16_t GetVersion() const override { return kClassVersion; }
    bool IsStandalone() const override { return kStandalone; }

    void Create() override {}
};
