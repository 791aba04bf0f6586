cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)
# Fails when a source under one of FOLDERS includes a header whose path
# begins with one of FORBIDDEN ("exam/", "shell/mainshell.h"), naming each
# such line. The folders are searched with their subfolders unless
# FLAT is set; a header named in ALLOWED ("exam/examstate.h") may be
# included all the same.
#   cmake "-DFOLDERS=dir;dir" "-DFORBIDDEN=exam/;mail/" [-DFLAT=ON]
#         ["-DALLOWED=exam/examstate.h"] -P check-includes.cmake
set(sources "")
foreach(folder IN LISTS FOLDERS)
  if(FLAT)
    file(GLOB found_here "${folder}/*.h" "${folder}/*.cpp")
  else()
    file(GLOB_RECURSE found_here "${folder}/*.h" "${folder}/*.cpp")
  endif()
  list(APPEND sources ${found_here})
endforeach()
set(alternatives "")
foreach(prefix IN LISTS FORBIDDEN)
  string(REGEX REPLACE "([][.+*?()^$|\\\\])" "\\\\\\1" prefix "${prefix}")
  list(APPEND alternatives "${prefix}")
endforeach()
list(JOIN alternatives "|" alternatives)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${alternatives})")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
    if(header IN_LIST ALLOWED)
      continue()
    endif()
    string(STRIP "${line}" line)
    list(APPEND found "${source}: ${line}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " listing)
  message(FATAL_ERROR "These includes cross a boundary of the build's layers:\n  ${listing}")
endif()
