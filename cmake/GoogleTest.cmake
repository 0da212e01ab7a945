# GoogleTest from the sources that Debian's googletest package ships, so the
# native and the Windows builds use the same version. On Windows the test
# programs are linked statically: they need no compiler runtime DLL.
set(PELNO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${PELNO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# pelno_add_test(NAME SOURCES... [LIBS libs...] [PROPERTIES props...]): a
# GoogleTest program, one CTest test. Windows programs need the Wine fixture.
function(pelno_add_test name)
  cmake_parse_arguments(arg "" "" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} gtest_main)
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  # Passes only on the program's own report that every test ran and passed:
  # an interrupted Wine program exits with 0.
  add_test(NAME ${name}
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/gtest_report.sh ${name}
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}> --gtest_color=no)
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
