# Helpers shared by the subsystem folders, the tests, the benchmarks and the fuzz targets.

# One folder per layer under Source/. A layer with sources of its own is the static library
# qv_<layer>, which links the libraries of the lower layers named after it (a layer made only of
# sub-libraries, such as engines/, has none). Sources are picked up from the folder, so a new file
# needs no edit here; a folder's own CMakeLists.txt (optional) adds packages, generated sources
# and sub-libraries.
function(qv_add_layer name)
  set(dir ${CMAKE_SOURCE_DIR}/Source/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  if(sources)
    add_library(qv_${name} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    target_include_directories(qv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/Source ${CMAKE_BINARY_DIR}/generated)
    target_include_directories(qv_${name} PRIVATE ${CMAKE_SOURCE_DIR}/resources)
    foreach(dep IN LISTS ARGN)
      if(TARGET qv_${dep})
        target_link_libraries(qv_${name} PUBLIC qv_${dep})
      endif()
    endforeach()
    target_link_libraries(qv_${name} PUBLIC Threads::Threads)
  endif()
  if(EXISTS ${dir}/CMakeLists.txt)
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/Source/${name})
  endif()
endfunction()

# One GoogleTest executable per subsystem folder of tests/, labelled with the folder name.
# Extra libraries (test support, Qt) come after the name.
function(qv_add_test_suite name)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE qv_${name} ${ARGN} GTest::gtest_main GTest::gmock)
  target_compile_definitions(test_${name} PRIVATE
    QV_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    QV_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # A test that hangs (a network peer that never answers) fails instead of stalling the run.
  gtest_discover_tests(test_${name}
    PROPERTIES LABELS ${name} TIMEOUT ${QV_TEST_TIMEOUT}
    DISCOVERY_TIMEOUT 60)
endfunction()
