# The CTest entries of a GoogleTest program: one entry per group of
# related cases instead of one per case, so that the cases of a group
# share one process (and in it the test server's interpreter, see
# tests/lib/testserver.h, and the browser, see tests/lib/devtoolsbrowser.h).
#
# Run by ctest (through the program's include file, written by
# q9_test_program_in in tests/CMakeLists.txt) whenever the program is
# newer than its list of entries: it asks the program for its cases
# (--gtest_list_tests), once for all and once for those of the browser
# filter, and writes an add_test for each group. A group is made by the
# seconds its cases take, as tests/casetimes.txt gives them (a case not
# in it counts Q9_CASE_SECONDS, a browser case Q9_BROWSER_CASE_SECONDS):
# - the cases of a suite stay together, and suites that follow each
#   other in the program (mostly those of one source file) share an entry
#   while it takes at most about Q9_GROUP_SECONDS and holds at most
#   Q9_GROUP_CASES cases (Q9_GROUP_BROWSER_CASES for the browser's cases);
# - a suite that takes longer or holds more is split into entries of up
#   to about that many seconds and cases each, named
#   <program>.<suite>.<n>.
# An entry of one suite is named <program>.<suite>, one of several
# <program>.<first suite>..<last suite>. Every case the program lists is
# in exactly one entry; disabled cases (DISABLED_) run in none, as
# before. An entry's COST is the seconds its cases take, so that ctest
# starts the longest first (before it has times of its own); the
# browser's entries cost more processors.
#
# Variables: Q9_PROGRAM (name), Q9_EXECUTABLE, Q9_LIST_FILE (the file
# written), Q9_WORKING_DIRECTORY, Q9_ENVIRONMENT (a list),
# Q9_BROWSER_FILTER (a GoogleTest filter, may be empty), Q9_CASE_TIMES,
# Q9_CASE_SECONDS, Q9_BROWSER_CASE_SECONDS, Q9_GROUP_SECONDS,
# Q9_GROUP_CASES, Q9_GROUP_BROWSER_CASES, Q9_BROWSER_PROCESSORS,
# Q9_BROWSER_TIMEOUT, Q9_GROUP_TIMEOUT.

# The suites and cases that the program lists with the extra arguments:
# <out>_suites (in order) and <out>_cases_<suite index>.
function(q9_list_cases out)
  execute_process(COMMAND "${Q9_EXECUTABLE}" --gtest_list_tests ${ARGN}
    WORKING_DIRECTORY "${Q9_WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status
    TIMEOUT 600)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${Q9_EXECUTABLE} could not list its tests (${status}):\n"
                        "${listing}${errors}")
  endif()
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(index -1)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      # A suite: "Suite." or "Prefix/Suite/0.  # TypeParam = ..."
      math(EXPR index "${index} + 1")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${index})
    elseif(line MATCHES "^  ([^ ]+)" AND index GREATER -1)
      set(case "${CMAKE_MATCH_1}")
      if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
        list(APPEND cases_${index} "${case}")
      endif()
    endif()
  endforeach()
  set(${out}_suites "${suites}" PARENT_SCOPE)
  if(index GREATER -1)
    foreach(i RANGE ${index})
      set(${out}_cases_${i} "${cases_${i}}" PARENT_SCOPE)
      list(LENGTH cases_${i} n)
      list(GET suites ${i} suite)
      set(q9_size_of_${suite} ${n} PARENT_SCOPE)
    endforeach()
  endif()
endfunction()

# Seconds as written in tests/casetimes.txt ("12" or "12.3") in tenths.
macro(q9_tenths out seconds)
  if("${seconds}" MATCHES "^([0-9]+)(\\.([0-9]))?")
    if("${CMAKE_MATCH_3}" STREQUAL "")
      math(EXPR ${out} "${CMAKE_MATCH_1} * 10")
    else()
      math(EXPR ${out} "${CMAKE_MATCH_1} * 10 + ${CMAKE_MATCH_3}")
    endif()
  else()
    message(FATAL_ERROR "not a number of seconds: '${seconds}'")
  endif()
endmacro()

# q9_case_tenths_<suite.case>: the tenths of a second that each case of
# this program in Q9_CASE_TIMES took.
macro(q9_read_case_times)
  if(Q9_CASE_TIMES AND EXISTS "${Q9_CASE_TIMES}")
    file(STRINGS "${Q9_CASE_TIMES}" q9_time_lines REGEX "^[0-9.]+ +${Q9_PROGRAM} ")
    foreach(q9_line IN LISTS q9_time_lines)
      if(q9_line MATCHES "^([0-9.]+) +[^ ]+ +([^ ]+)$")
        set(q9_case "${CMAKE_MATCH_2}")
        q9_tenths(q9_case_tenths_${q9_case} "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
endmacro()

# Appends to the script text in `script` the add_test of one entry of
# `cases` cases that take `tenths` tenths of a second.
macro(q9_add_entry name filter cases tenths browser)
  string(REPLACE "\"" "\\\"" q9_quoted_filter "${filter}")
  math(EXPR q9_cost "(${tenths} + 9) / 10")
  string(APPEND script
    "add_test(\"${name}\" \"${Q9_EXECUTABLE}\" \"--gtest_filter=${q9_quoted_filter}\")\n"
    "set_tests_properties(\"${name}\" PROPERTIES WORKING_DIRECTORY \"${Q9_WORKING_DIRECTORY}\""
    " ENVIRONMENT \"${q9_environment}\" COST ${q9_cost}")
  if(${browser})
    string(APPEND script " PROCESSORS ${Q9_BROWSER_PROCESSORS} TIMEOUT ${Q9_BROWSER_TIMEOUT}")
  else()
    string(APPEND script " TIMEOUT ${Q9_GROUP_TIMEOUT}")
  endif()
  string(APPEND script ")\n")
  math(EXPR q9_entry_count "${q9_entry_count} + 1")
  math(EXPR q9_case_count "${q9_case_count} + ${cases}")
endmacro()

# The entries of the cases listed under `list` (by q9_list_cases), those
# of the browser (browser true) or the others, of about Q9_GROUP_SECONDS
# and at most `size` cases each. skip: a list of "suite.case" names that
# belong to the other kind.
macro(q9_add_groups list browser size skip)
  if(${browser})
    q9_tenths(q9_default_tenths "${Q9_BROWSER_CASE_SECONDS}")
  else()
    q9_tenths(q9_default_tenths "${Q9_CASE_SECONDS}")
  endif()
  q9_tenths(q9_target "${Q9_GROUP_SECONDS}")
  math(EXPR q9_time_limit "${q9_target} + ${q9_target} / 2")
  math(EXPR q9_size_limit "${size} + ${size} / 2")
  set(q9_group_filter)
  set(q9_group_first)
  set(q9_group_last)
  set(q9_group_size 0)
  set(q9_group_tenths 0)
  set(q9_suite_index 0)
  foreach(q9_suite IN LISTS ${list}_suites)
    set(q9_suite_cases)
    set(q9_suite_tenths 0)
    foreach(q9_case IN LISTS ${list}_cases_${q9_suite_index})
      if(NOT "${q9_suite}.${q9_case}" IN_LIST ${skip})
        list(APPEND q9_suite_cases "${q9_suite}.${q9_case}")
        if(DEFINED "q9_case_tenths_${q9_suite}.${q9_case}")
          set(q9_tenths_of_${q9_suite}.${q9_case} "${q9_case_tenths_${q9_suite}.${q9_case}}")
        else()
          set(q9_tenths_of_${q9_suite}.${q9_case} ${q9_default_tenths})
        endif()
        math(EXPR q9_suite_tenths
             "${q9_suite_tenths} + ${q9_tenths_of_${q9_suite}.${q9_case}}")
      endif()
    endforeach()
    math(EXPR q9_suite_index "${q9_suite_index} + 1")
    list(LENGTH q9_suite_cases q9_n)
    if(q9_n EQUAL 0)
      continue()
    endif()
    if(q9_n EQUAL "${q9_all_size_of_${q9_suite}}")
      set(q9_suite_filter "${q9_suite}.*")
    else()
      string(REPLACE ";" ":" q9_suite_filter "${q9_suite_cases}")
    endif()
    if(q9_n GREATER q9_size_limit OR q9_suite_tenths GREATER q9_time_limit)
      # A large suite: entries of its own, of about the target's seconds
      # and at most `size` cases each.
      if(q9_group_size GREATER 0)
        q9_add_entry("${q9_group_name}" "${q9_group_filter}" ${q9_group_size}
                     ${q9_group_tenths} ${browser})
      endif()
      set(q9_group_filter)
      set(q9_group_size 0)
      set(q9_group_tenths 0)
      set(q9_part 1)
      set(q9_part_cases)
      set(q9_part_tenths 0)
      foreach(q9_full IN LISTS q9_suite_cases)
        list(LENGTH q9_part_cases q9_m)
        math(EXPR q9_together "${q9_part_tenths} + ${q9_tenths_of_${q9_full}}")
        if(q9_m GREATER 0 AND (q9_m EQUAL ${size} OR q9_together GREATER q9_target))
          string(REPLACE ";" ":" q9_part_filter "${q9_part_cases}")
          q9_add_entry("${Q9_PROGRAM}.${q9_suite}.${q9_part}" "${q9_part_filter}" ${q9_m}
                       ${q9_part_tenths} ${browser})
          math(EXPR q9_part "${q9_part} + 1")
          set(q9_part_cases)
          set(q9_part_tenths 0)
        endif()
        list(APPEND q9_part_cases "${q9_full}")
        math(EXPR q9_part_tenths "${q9_part_tenths} + ${q9_tenths_of_${q9_full}}")
      endforeach()
      list(LENGTH q9_part_cases q9_m)
      string(REPLACE ";" ":" q9_part_filter "${q9_part_cases}")
      q9_add_entry("${Q9_PROGRAM}.${q9_suite}.${q9_part}" "${q9_part_filter}" ${q9_m}
                   ${q9_part_tenths} ${browser})
      continue()
    endif()
    math(EXPR q9_together "${q9_group_size} + ${q9_n}")
    math(EXPR q9_together_tenths "${q9_group_tenths} + ${q9_suite_tenths}")
    if(q9_group_size GREATER 0 AND
       (q9_together GREATER ${size} OR q9_together_tenths GREATER q9_target))
      q9_add_entry("${q9_group_name}" "${q9_group_filter}" ${q9_group_size}
                   ${q9_group_tenths} ${browser})
      set(q9_group_filter)
      set(q9_group_size 0)
      set(q9_group_tenths 0)
    endif()
    if(q9_group_size EQUAL 0)
      set(q9_group_first "${q9_suite}")
      set(q9_group_filter "${q9_suite_filter}")
    else()
      string(APPEND q9_group_filter ":${q9_suite_filter}")
    endif()
    set(q9_group_last "${q9_suite}")
    math(EXPR q9_group_size "${q9_group_size} + ${q9_n}")
    math(EXPR q9_group_tenths "${q9_group_tenths} + ${q9_suite_tenths}")
    if(q9_group_first STREQUAL q9_group_last)
      set(q9_group_name "${Q9_PROGRAM}.${q9_group_first}")
    else()
      set(q9_group_name "${Q9_PROGRAM}.${q9_group_first}..${q9_group_last}")
    endif()
  endforeach()
  if(q9_group_size GREATER 0)
    q9_add_entry("${q9_group_name}" "${q9_group_filter}" ${q9_group_size}
                 ${q9_group_tenths} ${browser})
  endif()
endmacro()

function(q9_write_test_groups)
  q9_list_cases(all)
  # The number of cases of each suite in the whole program.
  foreach(suite IN LISTS all_suites)
    set(q9_all_size_of_${suite} ${q9_size_of_${suite}})
  endforeach()
  q9_read_case_times()
  set(browser_cases)
  set(no_cases)
  if(Q9_BROWSER_FILTER)
    q9_list_cases(browser "--gtest_filter=${Q9_BROWSER_FILTER}")
    set(i 0)
    foreach(suite IN LISTS browser_suites)
      foreach(case IN LISTS browser_cases_${i})
        list(APPEND browser_cases "${suite}.${case}")
      endforeach()
      math(EXPR i "${i} + 1")
    endforeach()
  endif()
  set(q9_environment "${Q9_ENVIRONMENT}")
  set(script "")
  set(q9_entry_count 0)
  set(q9_case_count 0)
  q9_add_groups(all FALSE ${Q9_GROUP_CASES} browser_cases)
  if(Q9_BROWSER_FILTER)
    q9_add_groups(browser TRUE ${Q9_GROUP_BROWSER_CASES} no_cases)
  endif()
  # Every listed case is in one entry.
  set(listed 0)
  set(i 0)
  foreach(suite IN LISTS all_suites)
    list(LENGTH all_cases_${i} n)
    math(EXPR listed "${listed} + ${n}")
    math(EXPR i "${i} + 1")
  endforeach()
  if(NOT listed EQUAL q9_case_count)
    message(FATAL_ERROR "${Q9_PROGRAM}: ${listed} cases listed, ${q9_case_count} in entries")
  endif()
  file(WRITE "${Q9_LIST_FILE}"
    "# ${q9_entry_count} entries of ${q9_case_count} cases, made by ${CMAKE_CURRENT_LIST_FILE}\n"
    "${script}")
endfunction()
