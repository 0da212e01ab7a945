# GoogleTest from the sources that Debian's googletest package ships, so the
# native and the Windows builds use the same version. On Windows the test
# programs are linked statically: they need no compiler runtime DLL.
set(PELNO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${PELNO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# pelno_add_test(NAME SOURCES... [LIBS libs...] [SHARDS n] [ONE_CPU]
#                [PROPERTIES props...]):
# a GoogleTest program, one CTest test of the same name. A Windows one runs
# under Wine in a session of its own (the emulator), so that all of them
# run side by side. With SHARDS, its cases are dealt out among n CTest tests
# (NAME/1 to NAME/n, GoogleTest's own sharding: each case in exactly one),
# which run side by side too. With ONE_CPU, the test and everything it
# starts (its session, Pelno, the wineserver) keep to one CPU
# (tests/on_one_cpu.sh): for a long run of a driver and Pelno taking turns.
function(pelno_add_test name)
  cmake_parse_arguments(arg "ONE_CPU" "SHARDS" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} gtest_main)
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  # Passes only on the program's own report that every test ran and passed:
  # an interrupted Wine program exits with 0.
  set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
  if(arg_ONE_CPU)
    set(emulator bash ${PROJECT_SOURCE_DIR}/tests/on_one_cpu.sh ${emulator})
  endif()
  set(command bash ${PROJECT_SOURCE_DIR}/tests/gtest_report.sh ${name}
              ${emulator} $<TARGET_FILE:${name}> --gtest_color=no)
  if(NOT arg_SHARDS)
    add_test(NAME ${name} COMMAND ${command})
    set(tests ${name})
  else()
    set(tests)
    foreach(shard RANGE 1 ${arg_SHARDS})
      math(EXPR index "${shard} - 1")
      add_test(NAME ${name}/${shard} COMMAND ${command})
      set_tests_properties(${name}/${shard} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${index}")
      list(APPEND tests ${name}/${shard})
    endforeach()
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${tests} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()

# pelno_add_shell_test(NAME [SESSION] [WM] [ARGS args...] [LABELS labels...]
#                      [PROPERTIES props...]): tests/NAME.sh, one CTest test
# of the same name. With SESSION it runs in a Wine session of its own (WM:
# with openbox), where "wine" runs Windows programs.
function(pelno_add_shell_test name)
  cmake_parse_arguments(arg "SESSION;WM" "" "ARGS;LABELS;PROPERTIES" ${ARGN})
  set(session)
  if(arg_SESSION)
    set(session ${PELNO_WINE_SESSION})
    if(arg_WM)
      list(APPEND session --wm)
    endif()
    list(APPEND session ${CMAKE_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${session} bash ${PROJECT_SOURCE_DIR}/tests/${name}.sh ${arg_ARGS})
  if(arg_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
