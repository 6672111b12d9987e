# Packing the rule base: quorvale_add_ruleset(OUTPUT file VERSION text SOURCES files...) adds a
# build step that runs the rule packer over the sources whenever the packer or a source changes.
# The packer replaces the output only once it is whole, so a failed step never leaves a partial
# file.
function(quorvale_add_ruleset)
  cmake_parse_arguments(ARG "" "OUTPUT;VERSION" "SOURCES" ${ARGN})
  if(NOT ARG_OUTPUT OR NOT ARG_VERSION)
    message(FATAL_ERROR "quorvale_add_ruleset needs OUTPUT and VERSION")
  endif()
  get_filename_component(folder ${ARG_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND rulepack --version ${ARG_VERSION} --out ${ARG_OUTPUT} ${ARG_SOURCES}
    DEPENDS rulepack ${ARG_SOURCES}
    COMMENT "Packing the rule base into ${ARG_OUTPUT}"
    VERBATIM)
endfunction()
