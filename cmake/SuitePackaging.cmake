# Debian packages of the suite, made by CPack from a build folder:
#   cpack -G DEB --config BUILD/CPackConfig.cmake -B OUTDIR   (make deb: the release preset)
# Every install rule belongs to one component, and each package takes some:
#   cardsuite        programs (warplay, warplay-census, changemaker, quipquiz, their
#                    manual pages, warplay's bash completion) and slurm (the Slurm scripts)
#   cardsuite-dev    dev, the default component: headers, static archives, the object
#                    modules, the CMake package and the pkg-config files
#   python3-warplay  python: the package warplay, in /usr/lib/python3/dist-packages
# The packages install under /usr; dpkg-shlibdeps computes what the ELF
# files need, and only what it cannot see (the interpreter and NumPy of the
# Python module) is named here. The top level includes this file last,
# after every install rule.
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cardsuite)
set(CPACK_PACKAGE_VENDOR "The cardsuite developers")
set(CPACK_PACKAGE_CONTACT "The cardsuite developers <cardsuite@example.org>" CACHE STRING
  "Maintainer field of the Debian packages")
# Installed under the prefix /usr with DESTDIR, so that what the install
# step writes from CMAKE_INSTALL_PREFIX (the pkg-config files, the Python
# folder) names /usr, whatever prefix the build was configured with.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/compress_manuals.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
# The components that this build installs (a build of some folders only,
# SUITE_FOLDERS, may lack some), before the Debian files are added to them.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
set(CPACK_COMPONENT_PROGRAMS_GROUP cardsuite)
set(CPACK_COMPONENT_SLURM_GROUP cardsuite)
set(CPACK_COMPONENT_DEV_GROUP dev)
set(CPACK_COMPONENT_PYTHON_GROUP python)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CARDSUITE_PACKAGE_NAME cardsuite)
set(CPACK_DEBIAN_CARDSUITE_PACKAGE_SECTION science)
set(CPACK_DEBIAN_CARDSUITE_PACKAGE_SUGGESTS "slurm-client, parallel, jq")
set(CPACK_DEBIAN_CARDSUITE_DESCRIPTION
 "laboratory of the card game War, with small C modules
warplay plays War: one logged game, millions of shuffled games over many
threads, or every deal of a small deck, under several rule sets, with
summaries, CSV records, JSON results that merge exactly however a run is
split, and SVG plots. warplay-census plays every deal of a deck as shards
that survive interruption, and the Slurm scripts in /usr/share/cardsuite/slurm
submit sharded runs to a cluster. Also changemaker and quipquiz, two small
programs over the suite's C modules.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME cardsuite-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS "pkgconf, cmake")
set(CPACK_DEBIAN_DEV_DESCRIPTION
 "C modules and War laboratory library of cardsuite (development files)
The suite's C-linkage modules (cards and card containers, the War engine,
coins, a quote table, arithmetic samples) as static archives and as object
files, with their headers, and the War laboratory's C++ libraries, with a
CMake package (find_package(cardsuite)) and a pkg-config file per module.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-warplay)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
get_property(suite_python_version GLOBAL PROPERTY SUITE_PYTHON_VERSION)
if(suite_python_version)
  # The module is built for one interpreter's ABI.
  string(REGEX REPLACE "^([0-9]+)\\.([0-9]+)$" "\\1.\\2" python_this ${suite_python_version})
  math(EXPR python_next_minor "${CMAKE_MATCH_2} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "python3 (>= ${python_this}~), python3 (<< ${CMAKE_MATCH_1}.${python_next_minor}), python3-numpy")
endif()
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
 "laboratory of the card game War for Python 3
The package warplay plays the runs of the warplay program from Python, with
the GIL released: many shuffled games or every deal of a small deck, under
several rule sets, with every game's record as NumPy arrays, and the
program's summaries, CSV records and JSON results, byte for byte.")

# What Debian asks of every package: its copyright (the licence, in
# Debian's machine-readable form) and its changelog, compressed, in
# /usr/share/doc/PACKAGE. Only the packages install them.
set(suite_deb_dir ${CMAKE_BINARY_DIR}/debian)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE suite_license_lines)
list(GET suite_license_lines 2 suite_copyright_line)  # "Copyright (c) YEARS HOLDER"
string(REGEX REPLACE "^Copyright \\(c\\) " "" suite_copyright ${suite_copyright_line})
list(REMOVE_AT suite_license_lines 0 1 2)
set(suite_license_text "")
foreach(line IN LISTS suite_license_lines)
  if(line STREQUAL "")
    string(APPEND suite_license_text " .\n")
  else()
    string(APPEND suite_license_text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" suite_license_text "${suite_license_text}")
file(WRITE ${suite_deb_dir}/copyright
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: cardsuite\n\n"
  "Files: *\n"
  "Copyright: ${suite_copyright}\n"
  "License: Expat\n"
  "${suite_license_text}")
string(TIMESTAMP suite_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${suite_deb_dir}/changelog.Debian
  "cardsuite (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
  "  * Packaged from the build of cardsuite ${PROJECT_VERSION}.\n\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${suite_deb_date}\n")
execute_process(COMMAND gzip -9nf ${suite_deb_dir}/changelog.Debian RESULT_VARIABLE suite_gzip)
if(NOT suite_gzip EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${suite_deb_dir}/changelog.Debian")
endif()
foreach(group_component IN ITEMS cardsuite:programs cardsuite-dev:dev python3-warplay:python)
  string(REPLACE ":" ";" pair ${group_component})
  list(GET pair 0 package)
  list(GET pair 1 component)
  if(NOT component IN_LIST CPACK_COMPONENTS_ALL)
    continue()
  endif()
  install(FILES ${suite_deb_dir}/copyright ${suite_deb_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()

include(CPack)

# The packages of this build installed with apt into a new Debian root
# (packaging/deb_test.sh): a build of the whole suite without sanitizers,
# whose packages are the ones users get.
if(SUITE_TESTS AND NOT SUITE_SANITIZE AND TARGET warplay AND TARGET _warplay)
  add_test(NAME packaging.deb
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/deb_test.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:warplay>)
  set_tests_properties(packaging.deb PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 LABELS packaging)
endif()
