# What the wqim-host tests share: running the program (through the emulator
# of a cross build) and reading its output a line at a time.
#   -DHOST=<wqim-host> [-DEMULATOR=<runner>]

# run_host(<output var> <exit code var> ARGS...): standard output and error
# together (the emulator merges them anyway).
function(run_host output_var code_var)
  execute_process(COMMAND ${EMULATOR} ${HOST} ${ARGN}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE code)
  string(REPLACE "\r\n" "\n" output "${output}")
  set(${output_var} "${output}" PARENT_SCOPE)
  set(${code_var} "${code}" PARENT_SCOPE)
endfunction()

# split_lines(<prefix> <text>): <prefix>_COUNT and <prefix>_0 ... without
# going through a CMake list, which semicolons and brackets would cut.
function(split_lines prefix text)
  set(count 0)
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end LESS 0)
      set(line "${text}")
      set(text "")
    else()
      string(SUBSTRING "${text}" 0 ${end} line)
      math(EXPR next "${end} + 1")
      string(SUBSTRING "${text}" ${next} -1 text)
    endif()
    if(NOT line STREQUAL "")
      set(${prefix}_${count} "${line}" PARENT_SCOPE)
      math(EXPR count "${count} + 1")
    endif()
  endwhile()
  set(${prefix}_COUNT ${count} PARENT_SCOPE)
endfunction()

function(expect condition_text)
  if(NOT ${ARGN})
    message(FATAL_ERROR "${condition_text}")
  endif()
endfunction()

function(expect_contains text fragment what)
  string(FIND "${text}" "${fragment}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${what}: \"${fragment}\" not found in:\n${text}")
  endif()
endfunction()

function(expect_count text fragment count what)
  string(REPLACE "${fragment}" "\n@@found@@\n" marked "${text}")
  string(REGEX MATCHALL "@@found@@" found "${marked}")
  list(LENGTH found seen)
  if(NOT seen EQUAL count)
    message(FATAL_ERROR "${what}: \"${fragment}\" shown ${seen} times, not ${count}, in:\n${text}")
  endif()
endfunction()

function(expect_missing text fragment what)
  string(FIND "${text}" "${fragment}" at)
  if(NOT at LESS 0)
    message(FATAL_ERROR "${what}: \"${fragment}\" shown in:\n${text}")
  endif()
endfunction()

# expect_status(<code> <expected> <what> <output>)
function(expect_status code expected what output)
  if(NOT code EQUAL expected)
    message(FATAL_ERROR "${what} exits with ${code}, not ${expected}:\n${output}")
  endif()
endfunction()

# write_bytes(<file> <hex file>): the bytes a hex file spells (its lines
# after any "#" comment), so that no binary lies in the source tree.
function(write_bytes file hex_file)
  file(STRINGS "${hex_file}" lines)
  list(FILTER lines EXCLUDE REGEX "^#")
  string(JOIN "" hex ${lines})
  string(REGEX REPLACE "[^0-9a-fA-F]" "" hex "${hex}")
  string(REGEX REPLACE "(..)" "\\\\x\\1" escaped "${hex}")
  execute_process(COMMAND printf "${escaped}" OUTPUT_FILE "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot write ${file} from ${hex_file}")
  endif()
endfunction()

# row_fields(<row> <words var> <rest var>): a row of a table of cases,
# "WORD|WORD=>REST": the words before "=>" as a list, and what follows it
# ("" when nothing does).
function(row_fields row words_var rest_var)
  string(FIND "${row}" "=>" at)
  string(SUBSTRING "${row}" 0 ${at} joined)
  math(EXPR from "${at} + 2")
  string(SUBSTRING "${row}" ${from} -1 rest)
  string(REPLACE "|" ";" words "${joined}")
  set(${words_var} "${words}" PARENT_SCOPE)
  set(${rest_var} "${rest}" PARENT_SCOPE)
endfunction()

# fresh_machine(): on Linux empty machine folders (those the test's
# environment names), and an empty WORK.
function(fresh_machine)
  foreach(variable WQIM_COMMON_APPDATA WQIM_PROGRAM_FILES WQIM_PROGRAM_FILES_COMMON)
    if(DEFINED ENV{${variable}})
      file(REMOVE_RECURSE "$ENV{${variable}}")
      file(MAKE_DIRECTORY "$ENV{${variable}}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
endfunction()
