# GoogleTest from the sources that Debian's googletest package ships, so the
# native and the Windows builds use the same version. On Windows the test
# programs are linked statically: they need no compiler runtime DLL.
set(PELNO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${PELNO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# pelno_add_test(NAME SOURCES... [OWN_DISPLAY] [LIBS libs...] [PROPERTIES props...]):
# a GoogleTest program, one CTest test. Windows programs need the Wine
# fixture; with OWN_DISPLAY one runs on a display and in a prefix of its own
# (a copy of the fixture's), so that its windows meet no other test's.
function(pelno_add_test name)
  cmake_parse_arguments(arg "OWN_DISPLAY" "" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} gtest_main)
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  # Passes only on the program's own report that every test ran and passed:
  # an interrupted Wine program exits with 0.
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(arg_OWN_DISPLAY)
    set(emulator ${PROJECT_SOURCE_DIR}/scripts/wine.sh ${CMAKE_BINARY_DIR}/wine-${name} once)
  endif()
  add_test(NAME ${name}
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/gtest_report.sh ${name}
                   ${emulator} $<TARGET_FILE:${name}> --gtest_color=no)
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT PELNO_WINE_BASE=${PELNO_WINE_STATE})
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
