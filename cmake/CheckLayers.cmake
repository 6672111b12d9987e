# Fails when a file includes a header of a higher layer than its own (the order is
# cmake/Layers.cmake). A file's layer is its first folder under Source/ or tests/; files directly
# in Source/ (the program's main) stand above every layer, as do tests/support and tests/tools.
# Only includes that name a layer count ("crawl/Page.h"); system and local headers do not.
#   cmake -DROOT=<source tree> -P cmake/CheckLayers.cmake
if(NOT ROOT)
  get_filename_component(ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
include(${ROOT}/cmake/Layers.cmake)
list(JOIN QV_LAYERS "|" layer_pattern)

set(violations "")
set(checked 0)
foreach(tree Source tests)
  file(GLOB_RECURSE files RELATIVE ${ROOT}/${tree}
    ${ROOT}/${tree}/*.h ${ROOT}/${tree}/*.cpp ${ROOT}/${tree}/*.c ${ROOT}/${tree}/*.l ${ROOT}/${tree}/*.y)
  foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" top "${file}")
    list(FIND QV_LAYERS "${top}" own)
    if(own EQUAL -1)
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${ROOT}/${tree}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${layer_pattern})/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"(${layer_pattern})/[^\"]*\"" header "${line}")
      string(REGEX REPLACE "^\"([^/]+)/.*" "\\1" layer "${header}")
      list(FIND QV_LAYERS "${layer}" used)
      if(used GREATER own)
        list(APPEND violations "${tree}/${file}: ${header} (layer ${layer} is above ${top})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "${count} include(s) climb a layer (order: ${QV_LAYERS}):\n  ${text}")
endif()
message(STATUS "Layers: ${checked} files, no include climbs (order: ${QV_LAYERS})")
