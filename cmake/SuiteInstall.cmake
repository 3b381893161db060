# Installation: headers under include/cardsuite, each module as an object file
# under lib/cardsuite and as a static archive under lib, the programs under
# bin, manual pages, a CMake package (find_package(cardsuite) gives
# cardsuite::<module> for every module) and a pkg-config file per module
# (cardsuite-<module>); and the test of installing into a scratch prefix.
include(CMakePackageConfigHelpers)

set(SUITE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/cardsuite)
set(SUITE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

get_property(suite_modules GLOBAL PROPERTY SUITE_MODULES)
get_property(suite_headers GLOBAL PROPERTY SUITE_MODULE_HEADERS)
list(REMOVE_DUPLICATES suite_headers)

# A build of some folders only (SUITE_FOLDERS) installs what it has: the
# headers, archives, objects, pkg-config files and CMake package of its
# modules, if it has any, and its programs.
if(suite_modules)
  if(suite_headers)  # the samples have none
    install(FILES ${suite_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/cardsuite)
  endif()

  # The pkg-config files name the install prefix as an absolute path,
  # written when they are installed (cmake --install --prefix P gives P), so
  # that pkg-config prints clean paths. A tree moved elsewhere afterwards
  # still works with pkg-config --define-prefix, which takes the prefix from
  # where the file lies. Each file is configured here with everything but
  # the prefix.
  set(suite_pc_templates)
  foreach(m IN LISTS suite_modules)
    install(TARGETS ${m}_archive EXPORT cardsuiteTargets
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
    install(FILES ${SUITE_MODULE_DIR}/${m}.o DESTINATION ${CMAKE_INSTALL_LIBDIR}/cardsuite)

    get_property(requires GLOBAL PROPERTY SUITE_REQUIRES_${m})
    list(TRANSFORM requires PREPEND cardsuite-)
    list(JOIN requires ", " PC_REQUIRES)
    set(PC_MODULE ${m})
    set(PC_PREFIX "@PC_PREFIX@")  # left for the install step
    configure_file(${CMAKE_CURRENT_LIST_DIR}/module.pc.in
      ${CMAKE_BINARY_DIR}/pkgconfig/cardsuite-${m}.pc.in @ONLY)
    list(APPEND suite_pc_templates ${CMAKE_BINARY_DIR}/pkgconfig/cardsuite-${m}.pc.in)
  endforeach()
  install(CODE "
    get_filename_component(PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    set(pc_dir \"\$ENV{DESTDIR}\${PC_PREFIX}/${SUITE_PC_DIR}\")
    foreach(template IN ITEMS ${suite_pc_templates})
      get_filename_component(name \"\${template}\" NAME_WLE)
      message(STATUS \"Installing: \${pc_dir}/\${name}\")
      configure_file(\"\${template}\" \"\${pc_dir}/\${name}\" @ONLY)
      list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc_dir}/\${name}\")
    endforeach()
  ")

  install(EXPORT cardsuiteTargets NAMESPACE cardsuite:: DESTINATION ${SUITE_CMAKE_DIR})
  configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/cardsuiteConfig.cmake.in
    ${CMAKE_BINARY_DIR}/cardsuiteConfig.cmake INSTALL_DESTINATION ${SUITE_CMAKE_DIR})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/cardsuiteConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/cardsuiteConfig.cmake
    ${CMAKE_BINARY_DIR}/cardsuiteConfigVersion.cmake DESTINATION ${SUITE_CMAKE_DIR})
endif()

foreach(program IN ITEMS warplay changemaker quipquiz)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT programs)
    install(FILES ${PROJECT_SOURCE_DIR}/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
      COMPONENT programs)
  endif()
endforeach()

# An install into a scratch prefix, used by a consumer project built out of
# tree, once through find_package and once through pkg-config.
# It needs the whole suite, so a build of some folders only skips it.
set(suite_all_built TRUE)
foreach(t IN ITEMS battlesim changecalc changecalc_alt quipbank arithdemo arithextra changemaker quipquiz
               warplay)
  if(NOT TARGET ${t})
    set(suite_all_built FALSE)
  endif()
endforeach()
if(SUITE_TESTS AND NOT SUITE_SANITIZE AND suite_all_built)
  add_test(NAME install.consumer
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/install_test.sh
      ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/packaging/consumer
      ${PROJECT_SOURCE_DIR}/game/decks/worked-example.deck ${PROJECT_SOURCE_DIR}/README.md)
  # Every install writes the build's install_manifest.txt.
  set_tests_properties(install.consumer PROPERTIES RESOURCE_LOCK suite_install)
endif()

# Each header that the War laboratory installs compiles alone, with the
# include folders of an installed cardsuite::warlab. It installs whatever
# the build has, so it runs in every build that has warlab, sanitized or not.
if(SUITE_TESTS AND TARGET warlab)
  add_test(NAME install.warlab_headers
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/headers_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CXX_COMPILER})
  set_tests_properties(install.warlab_headers PROPERTIES RESOURCE_LOCK suite_install LABELS warlab)
endif()

