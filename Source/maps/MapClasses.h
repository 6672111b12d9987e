// Registration of the map layer's persistent classes (styles, maps, the map tree, the page
// setup) and of the application's default style;
// main (and every test main that makes global settings) calls it before CreateGlobalPrefs and
// before any stream opens.
#pragma once

void RegisterMapClasses();
