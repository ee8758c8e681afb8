# Writes the package's changelog (Debian's format, compressed as Debian keeps it) from the
# project's history: one entry for this version listing the commits' subjects, signed by
# the maintainer on the date of the newest commit, so the same tree gives the same bytes.
#   cmake -DSOURCE=dir -DOUT=changelog.gz -DVERSION=2.52 -DMAINTAINER="Name <address>"
#         -DGIT=git -DGZIP=gzip -P Changelog.cmake
# Outside a git checkout the entry only names the version.

set(subjects "")
set(date "")
if(GIT AND EXISTS ${SOURCE}/.git)
  execute_process(COMMAND ${GIT} -C ${SOURCE} log --no-merges --format=%s
    OUTPUT_VARIABLE subjects RESULT_VARIABLE log_failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${GIT} -C ${SOURCE} log -1 --format=%aD
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(log_failed)
    set(subjects "")
    set(date "")
  endif()
endif()
if(subjects STREQUAL "")
  set(subjects "Grendalux ${VERSION}")
endif()
if(date STREQUAL "")
  string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()

# Each subject as an item, its lines wrapped within 80 columns. The characters CMake's
# lists treat specially stand in for themselves until the text is written.
string(REPLACE ";" "@SC@" subjects "${subjects}")
string(REPLACE "[" "@LB@" subjects "${subjects}")
string(REPLACE "]" "@RB@" subjects "${subjects}")
string(REPLACE "\\" "@BS@" subjects "${subjects}")
string(REPLACE "\n" ";" subjects "${subjects}")
set(items "")
foreach(subject IN LISTS subjects)
  string(REPLACE " " ";" words "${subject}")
  set(line "  *")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(length GREATER 78 AND NOT line STREQUAL "  *" AND NOT line STREQUAL "   ")
      string(APPEND items "${line}\n")
      set(line "   ")
    endif()
    string(APPEND line " ${word}")
  endforeach()
  string(APPEND items "${line}\n")
endforeach()

string(REPLACE "@SC@" ";" items "${items}")
string(REPLACE "@LB@" "[" items "${items}")
string(REPLACE "@RB@" "]" items "${items}")
string(REPLACE "@BS@" "\\" items "${items}")

get_filename_component(dir ${OUT} DIRECTORY)
get_filename_component(name ${OUT} NAME_WLE)
file(WRITE ${dir}/${name}
  "grendalux (${VERSION}) unstable; urgency=medium\n\n${items}\n -- ${MAINTAINER}  ${date}\n")
execute_process(COMMAND ${GZIP} -9 -n -f ${dir}/${name} RESULT_VARIABLE gzip_failed)
if(gzip_failed)
  message(FATAL_ERROR "gzip failed on ${dir}/${name}")
endif()
