// The map layer's services to the layers below it: the crawl's map hand-over, the map-tree root
// made after a crawl, the current map's thumbnail paths for page pictures and the deletion of the
// current map at clean-up. main (and every tool or test that crawls with real maps) installs
// them once at start-up, after registering the classes.
#pragma once

void InstallMapServices();
