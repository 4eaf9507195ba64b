# One library per source folder, with include rules the compiler enforces.
#
# The source root is on no include path. Each folder is reached through an include view in the
# build tree (include/<folder>/<folder> links to the folder), which its library passes on to the
# libraries that link it; so a folder's code can include exactly the folders its library links,
# and `#include "runtime/..."` from a game folder is "No such file".
#
#   bl_folder_library(<target> <folder> [EXCLUDE <regex>] [VIEW <folder>]
#                     [PUBLIC|PRIVATE|INTERFACE deps...])
#
# VIEW names the folder whose include view the library passes on, when it is not <folder>
# itself (tests/support is included as "tests/support/...").
# A folder without sources makes an interface library, so dependants still link. Add libraries
# or packages to a folder's target afterwards with target_link_libraries(<target> PRIVATE ...).

# The include view of `folder` (a path below the source root); its directory in `out`.
function(bl_include_view folder out)
  set(view ${CMAKE_BINARY_DIR}/include/${folder})
  get_filename_component(parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${view}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  set(${out} ${view} PARENT_SCOPE)
endfunction()

function(bl_folder_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "EXCLUDE;VIEW" "")
  set(deps ${arg_UNPARSED_ARGUMENTS})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(arg_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${arg_EXCLUDE}")
  endif()
  if(NOT arg_VIEW)
    set(arg_VIEW ${folder})
  endif()
  bl_include_view(${arg_VIEW} view)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${view})
    target_link_libraries(${name} ${deps})
  else()
    # An interface library takes INTERFACE usage only.
    list(TRANSFORM deps REPLACE "^(PUBLIC|PRIVATE)$" "INTERFACE")
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${view})
    target_link_libraries(${name} ${deps})
  endif()
endfunction()

# Game folders see platform/ and each other only. Besides the include views, every source of a
# game library is compiled with a guard that poisons a name each header below the platform
# declares, so even a system-wide path (<sqlite3.h>, <bullet/...>, <SDL2/...>) fails to compile.
set(BL_GAME_CODE_GUARD ${CMAKE_CURRENT_LIST_DIR}/game_code_guard.h)
function(bl_game_code target)
  target_compile_options(${target} PRIVATE -include ${BL_GAME_CODE_GUARD})
endfunction()
