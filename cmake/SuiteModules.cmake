# Helpers that every source folder uses to declare its deliverables, with
# the compiler settings they are built with.
include(${CMAKE_CURRENT_LIST_DIR}/SuiteFlags.cmake)

set(SUITE_SYMBOL_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_module_symbols.sh)
set(SUITE_SYMBOL_CHECK_TEST ${CMAKE_CURRENT_LIST_DIR}/check_module_symbols_test.sh)
find_file(SUITE_LIBC_SO libc.so.6
  PATHS /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu /lib64 /usr/lib64
  NO_DEFAULT_PATH)

# Flags for code that must call nothing but the C library: no exception
# tables that need the C++ personality routine, no RTTI, no guard calls
# for function-local statics.
set(SUITE_FREESTANDING_FLAGS
  $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)

# The test of the symbol check itself, on objects it compiles: registered
# once, with the first module's symbol test.
function(suite_test_symbol_check)
  get_property(done GLOBAL PROPERTY SUITE_SYMBOL_CHECK_TESTED)
  if(done)
    return()
  endif()
  set_property(GLOBAL PROPERTY SUITE_SYMBOL_CHECK_TESTED TRUE)
  add_test(NAME module_symbols.check
    COMMAND bash ${SUITE_SYMBOL_CHECK_TEST} ${SUITE_SYMBOL_CHECK} ${CMAKE_C_COMPILER} ${SUITE_LIBC_SO})
endfunction()

# suite_object_module(NAME n SOURCE file [HEADERS h...] DEFINES names...
#                     [USES_LIBC] [USES names...] [REQUIRES modules...])
#
# Builds object library target `n` from one source, copies it to
# ${SUITE_MODULE_DIR}/n.o with its headers beside it, compiles each header
# once as C17 to prove C callers can include it, and (on a build without
# sanitizers) registers the test `n.symbols`, which checks with nm that the
# object defines exactly DEFINES and references nothing but the names it may
# use: USES, the DEFINES of each module in REQUIRES, and the C library when
# USES_LIBC is given. REQUIRES names the modules it calls, each declared
# before it.
#
# It also makes the static archive libn.a (target n_archive, alias
# cardsuite::n, the target that the installed package exports as
# cardsuite::n) and records the module for installation.
function(suite_object_module)
  cmake_parse_arguments(PARSE_ARGV 0 M "USES_LIBC" "NAME;SOURCE" "HEADERS;DEFINES;USES;REQUIRES")
  set_property(GLOBAL PROPERTY SUITE_DEFINES_${M_NAME} ${M_DEFINES})
  set(allowed ${M_USES})
  foreach(r IN LISTS M_REQUIRES)
    get_property(known GLOBAL PROPERTY SUITE_DEFINES_${r} SET)
    if(NOT known)
      message(FATAL_ERROR "${M_NAME} requires the module ${r}, which is not declared before it")
    endif()
    get_property(names GLOBAL PROPERTY SUITE_DEFINES_${r})
    list(APPEND allowed ${names})
  endforeach()
  add_library(${M_NAME} OBJECT ${M_SOURCE})
  target_include_directories(${M_NAME} PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>)
  target_compile_options(${M_NAME} PRIVATE ${SUITE_FREESTANDING_FLAGS})
  target_link_libraries(${M_NAME} PUBLIC ${M_REQUIRES})

  add_library(${M_NAME}_archive STATIC $<TARGET_OBJECTS:${M_NAME}>)
  add_library(cardsuite::${M_NAME} ALIAS ${M_NAME}_archive)
  set_target_properties(${M_NAME}_archive PROPERTIES
    OUTPUT_NAME ${M_NAME} EXPORT_NAME ${M_NAME} LINKER_LANGUAGE C
    ARCHIVE_OUTPUT_DIRECTORY ${SUITE_MODULE_DIR})
  target_include_directories(${M_NAME}_archive INTERFACE
    $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/cardsuite>)
  foreach(r IN LISTS M_REQUIRES)
    target_link_libraries(${M_NAME}_archive INTERFACE ${r}_archive)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SUITE_MODULES ${M_NAME})
  set_property(GLOBAL PROPERTY SUITE_REQUIRES_${M_NAME} ${M_REQUIRES})
  foreach(h IN LISTS M_HEADERS)
    set_property(GLOBAL APPEND PROPERTY SUITE_MODULE_HEADERS ${CMAKE_CURRENT_SOURCE_DIR}/${h})
  endforeach()

  set(out ${SUITE_MODULE_DIR}/${M_NAME}.o)
  set(copies ${out})
  set(copy_cmds COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_OBJECTS:${M_NAME}> ${out})
  get_property(placed GLOBAL PROPERTY SUITE_PLACED_HEADERS)
  foreach(h IN LISTS M_HEADERS)
    get_filename_component(hname ${h} NAME)
    if(hname IN_LIST placed)
      continue()  # a module sharing this header has placed it already
    endif()
    set_property(GLOBAL APPEND PROPERTY SUITE_PLACED_HEADERS ${hname})
    list(APPEND copies ${SUITE_MODULE_DIR}/${hname})
    list(APPEND copy_cmds COMMAND ${CMAKE_COMMAND} -E copy
      ${CMAKE_CURRENT_SOURCE_DIR}/${h} ${SUITE_MODULE_DIR}/${hname})
  endforeach()
  add_custom_command(OUTPUT ${copies} ${copy_cmds}
    DEPENDS ${M_NAME} $<TARGET_OBJECTS:${M_NAME}> ${M_HEADERS}
    COMMENT "Placing ${M_NAME}.o in ${SUITE_MODULE_DIR}")
  add_custom_target(${M_NAME}_module ALL DEPENDS ${copies})

  if(M_HEADERS)
    set(check_src ${CMAKE_CURRENT_BINARY_DIR}/${M_NAME}_c17_check.c)
    set(lines "/* Generated: each header of the module must compile as C17. */\n")
    foreach(h IN LISTS M_HEADERS)
      string(APPEND lines "#include \"${CMAKE_CURRENT_SOURCE_DIR}/${h}\"\n")
    endforeach()
    string(APPEND lines "int ${M_NAME}_c17_check_unit;\n")
    file(CONFIGURE OUTPUT ${check_src} CONTENT "${lines}")
    add_library(${M_NAME}_c17_check OBJECT ${check_src})
    target_link_libraries(${M_NAME}_c17_check PRIVATE ${M_NAME})  # for its include paths
  endif()

  if(SUITE_TESTS AND NOT SUITE_SANITIZE)
    suite_test_symbol_check()
    # Each list travels as one blank-separated argument.
    list(JOIN M_DEFINES " " defines)
    list(JOIN allowed " " uses)
    set(libc_args)
    if(M_USES_LIBC)
      set(libc_args --libc ${SUITE_LIBC_SO})
    endif()
    add_test(NAME ${M_NAME}.symbols
      COMMAND bash ${SUITE_SYMBOL_CHECK} ${out} --defines "${defines}" --uses "${uses}" ${libc_args})
  endif()
endfunction()

# suite_gtest(NAME n SOURCES files... LIBS targets...)
# A GoogleTest executable whose cases are registered with CTest one by one,
# each with the label of its source folder (ctest -L warplay).
#
# ThreadSanitizer's runtime defines the global operator new and delete
# itself, so a test that replaces them (to count allocations) cannot link in
# a ThreadSanitizer build: there (SUITE_SANITIZE=thread) a test whose sources
# define `void* operator new(` at the start of a line is left out of the
# build and of CTest (its target exists, for the folder's own settings).
function(suite_gtest)
  cmake_parse_arguments(PARSE_ARGV 0 T "" "NAME" "SOURCES;LIBS")
  if(NOT SUITE_TESTS)
    return()
  endif()
  set(replaces_new "")
  if(SUITE_TSAN)
    foreach(src IN LISTS T_SOURCES)
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      if(src MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS ${src})
        file(STRINGS ${src} found REGEX "^void[ \t]*\\*[ \t]*operator[ \t]+new[ \t]*\\(")
        if(found)
          set(replaces_new ${src})
        endif()
      endif()
    endforeach()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} testsupport GTest::gtest_main)
  if(replaces_new)
    message(STATUS "${T_NAME} left out: ${replaces_new} replaces operator new, "
      "which ThreadSanitizer defines")
    set_target_properties(${T_NAME} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${folder})
endfunction()

# suite_use_progsupport()
# Makes sure the target progsupport (progsupport/, the code the programs
# share) exists, whichever folders the build takes in: the first folder with
# a program that needs it adds it.
function(suite_use_progsupport)
  if(NOT TARGET progsupport)
    add_subdirectory(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../progsupport ${CMAKE_BINARY_DIR}/progsupport)
  endif()
endfunction()
