# Which source folders a configuration builds, and in what order.
#
# A folder names the folders it needs in its CMakeLists.txt, on one line of
# its own:
#
#   suite_needs_folders(piles game)
#
# The top level reads those lines before it adds any folder (they are read as
# text, not run, so the line counts even where a return() comes first), and
# suite_folder_order() gives the folders asked for together with everything
# they need, directly or through other folders, each prerequisite before the
# folders that need it: a depth-first walk, in the order asked for, that
# places a folder once all of its needs are placed. A cycle, a folder without
# a CMakeLists.txt or a declaration that spans lines stops the configuration.
# When the folder itself is configured, suite_needs_folders() checks that its
# prerequisites were indeed added before it.
include_guard(GLOBAL)

# suite_folder_needs(FOLDER OUT): the folders that FOLDER's
# suite_needs_folders line(s) name.
function(suite_folder_needs folder out)
  set(file ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
  file(STRINGS ${file} lines REGEX "^[ \t]*suite_needs_folders[ \t]*\\(")
  set(needs)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*suite_needs_folders[ \t]*\\(([^)#]*)\\)[ \t]*(#.*)?$")
      message(FATAL_ERROR "${folder}/CMakeLists.txt: write the call suite_needs_folders(...) on one "
        "line of its own (the top level reads it as text): \"${line}\"")
    endif()
    separate_arguments(args UNIX_COMMAND "${CMAKE_MATCH_1}")
    list(APPEND needs ${args})
  endforeach()
  set(${out} ${needs} PARENT_SCOPE)
endfunction()

# Places FOLDER after its needs in the global property SUITE_FOLDER_ORDER;
# CHAIN is the list of folders that led to it, for finding cycles.
function(suite_place_folder folder chain)
  get_property(placed GLOBAL PROPERTY SUITE_FOLDER_ORDER)
  if(folder IN_LIST placed)
    return()
  endif()
  if(folder IN_LIST chain)
    list(APPEND chain ${folder})
    list(JOIN chain " -> " cycle)
    message(FATAL_ERROR "The folders need each other in a circle: ${cycle}")
  endif()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    if(chain)
      list(GET chain -1 needer)
      message(FATAL_ERROR "The folder ${needer} needs the folder ${folder}, which has no CMakeLists.txt")
    endif()
    message(FATAL_ERROR "SUITE_FOLDERS names ${folder}, which is not a source folder with a CMakeLists.txt")
  endif()
  list(APPEND chain ${folder})
  suite_folder_needs(${folder} needs)
  foreach(need IN LISTS needs)
    suite_place_folder(${need} "${chain}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY SUITE_FOLDER_ORDER ${folder})
endfunction()

# suite_folder_order(OUT FOLDER...): the FOLDERs and all they need, in an
# order in which each folder comes after the folders it needs.
function(suite_folder_order out)
  set_property(GLOBAL PROPERTY SUITE_FOLDER_ORDER)
  foreach(folder IN LISTS ARGN)
    suite_place_folder(${folder} "")
  endforeach()
  get_property(order GLOBAL PROPERTY SUITE_FOLDER_ORDER)
  set(${out} ${order} PARENT_SCOPE)
endfunction()

# suite_needs_folders(folder...)
# Declares that the calling folder needs the named folders (see above: the
# top level reads this line to add them first). Here, when the folder is
# configured, it stops the configuration unless each of them was added
# before the calling one.
function(suite_needs_folders)
  get_property(added DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  file(RELATIVE_PATH caller ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder IN LISTS ARGN)
    if(NOT ${PROJECT_SOURCE_DIR}/${folder} IN_LIST added)
      message(FATAL_ERROR "The folder ${caller} needs the folder ${folder}, which was not added before "
        "it: the top level adds the folders that ${caller}/CMakeLists.txt names on its line "
        "suite_needs_folders(...) before ${caller}; is that line written as cmake/SuiteFolders.cmake says?")
    endif()
  endforeach()
endfunction()
