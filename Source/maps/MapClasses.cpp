// Registration of the map layer's persistent classes and the default-style factory.
#include "maps/MapClasses.h"

#include "foundation/PrefsHooks.h"
#include "maps/ErrMap.h"
#include "maps/ErrMapStyle.h"
#include "maps/MapTree.h"
#include "maps/PageSetup.h"
#include "maps/SimMap.h"
#include "maps/SimMapStyle.h"
#include "maps/XmlMap.h"
#include "maps/XmlMapStyle.h"

namespace {

// Through the class's own factory: styles made for reading take their defaults from the
// global settings.
template <class T> void Register()
{
    CPersistentClass::Register(&T::CreateObject, T::kClassTag, T::kClassVersion, T::kStandalone);
}

} // namespace

void RegisterMapClasses()
{
    Register<CErrMapStyle>();
    Register<CSimMapStyle>();
    Register<CXmlMapStyle>();
    Register<CXmlMapParam>();
    Register<CTreeWebStruct>();
    Register<CTreeSiteStruct>();
    Register<CTreePageStruct>();
    Register<CErrMap>();
    Register<CXmlMap>();
    Register<CSimMap>();
    Register<CPageSetup>();

    // The application's default style is always a dashboard style, whatever "DefaultStyle"
    // says; it is made while the settings key of the object being loaded is open.
    SetDefaultStyleFactory([](const CPrefs& prefs) -> std::unique_ptr<CPersistentObj> {
        std::unique_ptr<CErrMapStyle> style = NewErrMapStyle(prefs);
        style->LoadFromRegistry();
        return style;
    });
}
