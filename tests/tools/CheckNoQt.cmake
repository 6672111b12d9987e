# Fails when the archive LIBRARY refers to a Qt symbol. CONTROL is an archive that does, to show
# that the check can see them at all.
# Usage: cmake -DLIBRARY=<archive> -DCONTROL=<archive> -P CheckNoQt.cmake
set(qt_symbol "(^|[^A-Za-z0-9_])(Q[A-Z][A-Za-z0-9_]*::|qt_)")
foreach(archive IN ITEMS ${LIBRARY} ${CONTROL})
  execute_process(COMMAND nm -C --undefined-only ${archive}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm failed on ${archive}")
  endif()
  string(REGEX MATCH "${qt_symbol}[^\n]*" found "${symbols}")
  if(archive STREQUAL LIBRARY AND found)
    message(FATAL_ERROR "${archive} needs Qt: ${found}")
  endif()
  if(archive STREQUAL CONTROL AND NOT found)
    message(FATAL_ERROR "no Qt symbol found in ${archive}: the check sees nothing")
  endif()
endforeach()
