# The layers of Source/, lowest first. A file may include headers of its own layer and of the
# layers before it, never of a later one (cmake/CheckLayers.cmake checks it). Each layer's
# libraries link the libraries of the layers before it.
#   platform    the layers over the system libraries (libcurl, SQLite, libxml2, Qt's event pump and
#               drawing, the markup parser program and its stream); nothing of ours
#   foundation  errors, log, settings, text and XML services, object stream, workers, templates
#   engines     the outside engines the program drives, with the foundation's log and errors: the
#               web engine, printing, documents, media, pictures and thumbnails
#   crawl       the site model and the crawler
#   checking    the rule base and the checkers
#   maps        site maps, reports and pictures of a check
#   app         the application: start-up, the document, the automatic run (window/: the widgets)
set(QV_LAYERS platform foundation engines crawl checking maps app)
