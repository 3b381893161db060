# The compiler settings of every build of the suite's sources, written once:
# the top-level project includes this file (and SuiteModules does again).
# Read once per configuration, whoever includes it first.
include_guard(GLOBAL)

# The options that decide the flags are declared here, once.
option(SUITE_WERROR "Treat compiler warnings as errors" OFF)
set(SUITE_SANITIZE OFF CACHE STRING
  "Sanitizers for everything: OFF, ON (AddressSanitizer and UndefinedBehaviorSanitizer) or thread")
set_property(CACHE SUITE_SANITIZE PROPERTY STRINGS OFF ON thread)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 17)
set(CMAKE_C_STANDARD_REQUIRED ON)
set(CMAKE_C_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

add_compile_options(-Wall -Wextra -Wpedantic)
if(SUITE_WERROR)
  add_compile_options(-Werror)
endif()

# SUITE_SANITIZE, the sanitizers that everything is built with:
#   OFF             none
#   ON (or address) AddressSanitizer and UndefinedBehaviorSanitizer, stopping
#                   at the first finding (preset asan)
#   thread          ThreadSanitizer (preset tsan)
# A test that inspects the built objects (their symbols, sections or data)
# is left out of every sanitizer build, which adds code and data of its own:
# such tests are registered only where SUITE_SANITIZE is false. The fuzz
# build (SUITE_FUZZ, below) needs ON.
set(SUITE_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
set(SUITE_TSAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
set(SUITE_TSAN FALSE)
string(TOLOWER "${SUITE_SANITIZE}" suite_sanitize)
if(suite_sanitize STREQUAL "thread")
  set(SUITE_TSAN TRUE)
  add_compile_options(${SUITE_TSAN_FLAGS})
  add_link_options(${SUITE_TSAN_FLAGS})
elseif(suite_sanitize MATCHES "^(on|yes|true|y|1|address)$")
  add_compile_options(${SUITE_SANITIZER_FLAGS})
  add_link_options(${SUITE_SANITIZER_FLAGS})
elseif(SUITE_SANITIZE)
  message(FATAL_ERROR "SUITE_SANITIZE is \"${SUITE_SANITIZE}\": OFF, ON (or address) or thread")
endif()

# SUITE_FUZZ (declared by the top-level project): the fuzz targets (fuzz/)
# link the suite's own libraries, so everything is built for them: with
# libFuzzer's coverage feedback (fuzzer-no-link), which the sanitizer runtime
# serves in the programs and tests that are not fuzz targets, and with the
# sanitizers of SUITE_SANITIZE=ON, which a fuzz target needs to find faults.
if(SUITE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SUITE_FUZZ needs clang and its libFuzzer; configure with "
      "-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ (found ${CMAKE_C_COMPILER_ID} and ${CMAKE_CXX_COMPILER_ID}), "
      "or use the preset fuzz.")
  endif()
  if(NOT suite_sanitize MATCHES "^(on|yes|true|y|1|address)$")
    message(FATAL_ERROR "SUITE_FUZZ needs SUITE_SANITIZE=ON (found \"${SUITE_SANITIZE}\"): "
      "the fuzz targets and the code they link are built with AddressSanitizer and "
      "UndefinedBehaviorSanitizer; the preset fuzz sets both.")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
unset(suite_sanitize)
