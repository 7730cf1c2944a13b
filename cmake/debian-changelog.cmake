# Makes the Debian packages' changelog from NEWS.md, so that the two cannot
# disagree: one entry for each version section of NEWS.md, from the
# project's version down to the first, newest first. The section
# "Unreleased" is left out, as it belongs to no version yet. Fails when
# NEWS.md has no section for the project's version.
#
# A section of NEWS.md is "## VERSION - YYYY-MM-DD", its groups
# "### Added" (Changed, Fixed, Removed...), and its items "- text" with
# continuation lines indented by two spaces. An entry of the changelog is
#
#   kuti (VERSION) unstable; urgency=medium
#
#     * Added:
#       - text
#         continued
#
#    -- MAINTAINER  Tue, 15 Dec 2026 00:01:00 +0000
#
# with the Markdown's code quotes and link targets taken out. NEWS.md gives
# each version its day alone; Debian wants each entry later than the one
# before it, so an entry's time is a minute past midnight for each older
# version of the same day.
#
# usage: cmake -DNEWS=NEWS.md -DVERSION=X.Y.Z -DMAINTAINER="name <address>"
#              -DOUTPUT=changelog -P debian-changelog.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS NEWS VERSION MAINTAINER OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "debian-changelog.cmake needs -D${variable}=...")
  endif()
endforeach()

# debian_date(YEAR MONTH DAY MINUTES OUT): the date and time as Debian's
# changelog writes them, "Tue, 15 Dec 2026 00:01:00 +0000" for 1 minute past
# midnight, the weekday by Sakamoto's method.
function(debian_date year month day minutes out)
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(days Sun Mon Tue Wed Thu Fri Sat)
  # Leading zeros would read as octal.
  string(REGEX REPLACE "^0" "" month "${month}")
  string(REGEX REPLACE "^0" "" day "${day}")
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  list(GET months ${index} month_name)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET days ${weekday} weekday_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  math(EXPR hours "${minutes} / 60")
  math(EXPR minutes "${minutes} % 60")
  foreach(part IN ITEMS hours minutes)
    if(${part} LESS 10)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} ${hours}:${minutes}:00 +0000" PARENT_SCOPE)
endfunction()

# The lines, as a list: the semicolons and brackets of the text stand in for
# by characters that no text holds until each line is taken.
file(READ "${NEWS}" text)
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" text "${text}")
string(REPLACE "[" "${open_bracket}" text "${text}")
string(REPLACE "]" "${close_bracket}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

# The days of the versions, newest first, each no earlier than the next.
set(days "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## [0-9]+\\.[0-9]+\\.[0-9]+ - ([0-9-]+)$")
    set(day "${CMAKE_MATCH_1}")
    if(days AND day STRGREATER later_day)
      message(FATAL_ERROR "${NEWS}: the versions are not newest first: ${day} comes after ${later_day}")
    endif()
    list(APPEND days "${day}")
    set(later_day "${day}")
  endif()
endforeach()
set(changelog "")
set(entry "")          # the entry being made, without its trailer
set(trailer "")        # its trailer line
set(taking OFF)        # within a version section at or below VERSION
set(found OFF)
set(versions "")
foreach(line IN LISTS lines)
  string(REPLACE "${semicolon}" ";" line "${line}")
  string(REPLACE "${open_bracket}" "[" line "${line}")
  string(REPLACE "${close_bracket}" "]" line "${line}")
  if(line MATCHES "^## ")
    if(NOT entry STREQUAL "")
      string(APPEND changelog "${entry}\n${trailer}\n\n")
      set(entry "")
    endif()
    if(line MATCHES "^## ([0-9]+\\.[0-9]+\\.[0-9]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      set(version "${CMAKE_MATCH_1}")
      if(version IN_LIST versions)
        message(FATAL_ERROR "${NEWS}: version ${version} has two sections")
      endif()
      list(APPEND versions "${version}")
      if(version STREQUAL VERSION)
        set(found ON)
      endif()
      set(taking ${found})
      if(taking)
        # One minute for each older version of the same day.
        set(day "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
        set(year ${CMAKE_MATCH_2})
        set(month ${CMAKE_MATCH_3})
        set(day_of_month ${CMAKE_MATCH_4})
        list(LENGTH versions newer)
        list(LENGTH days all)
        set(older_days "")
        if(newer LESS all)
          list(SUBLIST days ${newer} -1 older_days)
        endif()
        list(FILTER older_days INCLUDE REGEX "^${day}$")
        list(LENGTH older_days minutes)
        debian_date(${year} ${month} ${day_of_month} ${minutes} date)
        set(entry "kuti (${version}) unstable; urgency=medium\n")
        set(trailer " -- ${MAINTAINER}  ${date}")
      endif()
    elseif(line STREQUAL "## Unreleased")
      if(found)
        message(FATAL_ERROR "${NEWS}: the section Unreleased is not the first")
      endif()
      set(taking OFF)
    else()
      message(FATAL_ERROR "${NEWS}: a section heading is \"## X.Y.Z - YYYY-MM-DD\" or \"## Unreleased\", "
                          "not \"${line}\"")
    endif()
  elseif(taking)
    # Code quotes and link targets are Markdown's, not Debian's.
    string(REPLACE "`" "" line "${line}")
    string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" line "${line}")
    if(line MATCHES "^### (.+)$")
      string(APPEND entry "\n  * ${CMAKE_MATCH_1}:\n")
    elseif(line MATCHES "^- (.*)$")
      string(APPEND entry "    - ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^  (.*)$")
      string(APPEND entry "      ${CMAKE_MATCH_1}\n")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "${NEWS}: in the section of ${version}, a line is a \"### \" group, "
                          "a \"- \" item or its continuation indented by two spaces, not \"${line}\"")
    endif()
  endif()
endforeach()
if(NOT entry STREQUAL "")
  string(APPEND changelog "${entry}\n${trailer}\n")
endif()
if(NOT found)
  message(FATAL_ERROR "${NEWS} has no section for version ${VERSION}, the project's: "
                      "add \"## ${VERSION} - YYYY-MM-DD\" with its changes")
endif()
string(REGEX REPLACE "\n+$" "\n" changelog "${changelog}")
# Written only when it changes, so that what depends on it is not made again.
file(WRITE "${OUTPUT}.new" "${changelog}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
