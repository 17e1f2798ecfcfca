# One GoogleTest executable per file named in TESTS, registered with CTest;
# the SUPPORT files are linked into each of them.
#   zelvrml_add_test_folder(parser TESTS test_a.cpp test_b.cpp SUPPORT support_x.cpp LIBS ...)
function(zelvrml_add_test_folder prefix)
  cmake_parse_arguments(ARG "" "" "TESTS;SUPPORT;LIBS" ${ARGN})
  set(_support ${ARG_SUPPORT})
  # Tests link the static twins of the libraries (they reach internals that
  # the shared libraries do not export): one copy of every registry, and
  # whole archives so that self-registering objects (makers, meta classes)
  # are all linked.
  set(_libs)
  foreach(_lib ${ARG_LIBS})
    if(_lib STREQUAL "ZelPlatform")
      list(APPEND _libs "$<LINK_LIBRARY:WHOLE_ARCHIVE,zelvrml_platform_static>")
    elseif(_lib STREQUAL "ZelVisVRML")
      list(APPEND _libs "$<LINK_LIBRARY:WHOLE_ARCHIVE,zelvrml_vrml_static>")
    else()
      list(APPEND _libs ${_lib})
    endif()
  endforeach()
  foreach(_t ${ARG_TESTS})
    get_filename_component(_base ${_t} NAME_WE)
    set(_name ${prefix}_${_base})
    add_executable(${_name} ${_t} ${_support})
    target_include_directories(${_name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${_name} PRIVATE ${_libs} GTest::gtest GTest::gtest_main zelvrml_warnings)
    target_compile_definitions(${_name} PRIVATE
      ZELVRML_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      ZELVRML_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
      ZELVRML_SHARED_CORPUS="${ZELVRML_SHARED_CORPUS}"
      ZELVRML_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(${_name} DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endfunction()
