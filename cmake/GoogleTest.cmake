# GoogleTest, the version that Debian's googletest packages ship. Natively
# it is their own built library (libgtest-dev), so no native build compiles
# it. A Windows build compiles it from their sources (googletest), linked
# statically into the test programs, which then need no compiler runtime
# DLL. Its parts are compiled side by side, not as the one gtest-all.cc, and
# unoptimised: that one file was the longest step of the Windows build, and
# the test programs' speed is in their own code, not in GoogleTest's.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  set(PELNO_GTEST GTest::gtest)
  set(PELNO_GTEST_MAIN GTest::gtest_main)
elseif(PELNO_GTEST_BUILT)
  # A folder that holds the two libraries as a Windows build of these
  # rules made them (the reproducible test's second build, which compiles
  # only what the release and one test program need).
  set(PELNO_GTEST_SOURCES /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
  foreach(library gtest gtest_main)
    add_library(${library} STATIC IMPORTED)
    set_target_properties(${library} PROPERTIES IMPORTED_LOCATION ${PELNO_GTEST_BUILT}/lib${library}.a)
  endforeach()
  target_include_directories(gtest SYSTEM INTERFACE ${PELNO_GTEST_SOURCES}/include)
  target_compile_definitions(gtest INTERFACE GTEST_HAS_PTHREAD=0)
  target_link_libraries(gtest_main INTERFACE gtest)
  set(PELNO_GTEST gtest)
  set(PELNO_GTEST_MAIN gtest_main)
else()
  set(PELNO_GTEST_SOURCES /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
  set(src ${PELNO_GTEST_SOURCES}/src)
  file(GLOB parts ${src}/gtest*.cc)
  list(REMOVE_ITEM parts ${src}/gtest-all.cc ${src}/gtest_main.cc)
  add_library(gtest STATIC EXCLUDE_FROM_ALL ${parts})
  target_include_directories(gtest SYSTEM PUBLIC ${PELNO_GTEST_SOURCES}/include)
  target_include_directories(gtest PRIVATE ${PELNO_GTEST_SOURCES})
  # (As GoogleTest's own build sets it for this compiler.)
  target_compile_definitions(gtest PUBLIC GTEST_HAS_PTHREAD=0)
  target_compile_options(gtest PRIVATE -O0 -fexceptions)
  add_library(gtest_main STATIC EXCLUDE_FROM_ALL ${src}/gtest_main.cc)
  target_link_libraries(gtest_main PUBLIC gtest)
  set(PELNO_GTEST gtest)
  set(PELNO_GTEST_MAIN gtest_main)
endif()

# Each test of a Windows build, and everything it starts (its session,
# Pelno, the wineserver, its releases and builds), keeps to one CPU
# (tests/on_one_cpu.sh). A driver, a Wine program and the wineserver take
# turns: spread over idle CPUs, each turn wakes one. On one CPU it is a
# switch of processes, which costs a half to a third of the CPU time
# (fairness_test: 4.5 CPU-s against 12.9 for the same cases).
if(WIN32)
  set(PELNO_ONE_CPU bash ${PROJECT_SOURCE_DIR}/tests/on_one_cpu.sh)
endif()

# pelno_add_test(NAME SOURCES... [LIBS libs...] [SHARDS n]
#                [PROPERTIES props...]):
# a GoogleTest program, one CTest test of the same name. A Windows one runs
# under Wine in a session of its own (the emulator), on one CPU, so that
# all of them run side by side. With SHARDS, its cases are dealt out among
# n CTest tests (NAME/1 to NAME/n, GoogleTest's own sharding: each case in
# exactly one), which run side by side too.
function(pelno_add_test name)
  cmake_parse_arguments(arg "" "SHARDS" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} ${PELNO_GTEST_MAIN})
  if(WIN32)
    target_link_options(${name} PRIVATE -static)
  endif()
  # Passes only on the program's own report that every test ran and passed:
  # an interrupted Wine program exits with 0.
  set(emulator ${PELNO_ONE_CPU} ${CMAKE_CROSSCOMPILING_EMULATOR})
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

# pelno_add_shell_test(NAME [SESSION] [WM] [ANY_CPU] [ARGS args...] [CASES cases...]
#                      [LABELS labels...] [PROPERTIES props...]): tests/NAME.sh,
# one CTest test of the same name. With SESSION it runs in a Wine session of
# its own (WM: with openbox), where "wine" runs Windows programs. With
# CASES, one CTest test NAME/CASE for each case, which the script gets as
# its last argument: they run side by side, and each can be run alone by
# its name. In a Windows build, it keeps to one CPU, as above, but with
# ANY_CPU: a test of the test command itself, whose CTest runs as many tests
# at once as it has CPUs.
function(pelno_add_shell_test name)
  cmake_parse_arguments(arg "SESSION;WM;ANY_CPU" "" "ARGS;CASES;LABELS;PROPERTIES" ${ARGN})
  set(one_cpu ${PELNO_ONE_CPU})
  if(arg_ANY_CPU)
    set(one_cpu)
  endif()
  set(session)
  if(arg_SESSION)
    set(session ${PELNO_WINE_SESSION})
    if(arg_WM)
      list(APPEND session --wm)
    endif()
    list(APPEND session ${CMAKE_BINARY_DIR})
  endif()
  set(command ${one_cpu} ${session} bash ${PROJECT_SOURCE_DIR}/tests/${name}.sh ${arg_ARGS})
  set(tests)
  if(NOT arg_CASES)
    add_test(NAME ${name} COMMAND ${command})
    set(tests ${name})
  else()
    foreach(case ${arg_CASES})
      add_test(NAME ${name}/${case} COMMAND ${command} ${case})
      list(APPEND tests ${name}/${case})
    endforeach()
  endif()
  if(arg_LABELS)
    set_tests_properties(${tests} PROPERTIES LABELS "${arg_LABELS}")
  endif()
  if(arg_PROPERTIES)
    set_tests_properties(${tests} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
