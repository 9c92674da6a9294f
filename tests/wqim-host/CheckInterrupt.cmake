# Ctrl+C on a terminal: the first sends "cancel" and the workflow ends once
# the operation has told its end; the second abandons the operation without
# ending the workflow. Either way the status is 130, the terminal's echo of
# the key never reaches the screen, nothing is told after the last word and
# the final message is shown once.
#   -DHOST -DPTY=<wqim_pty_run> -DBACKEND=<reference backend>
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Host.cmake)

foreach(variable WQIM_COMMON_APPDATA WQIM_PROGRAM_FILES WQIM_PROGRAM_FILES_COMMON)
  file(REMOVE_RECURSE "$ENV{${variable}}")
  file(MAKE_DIRECTORY "$ENV{${variable}}")
endforeach()

# on_terminal(<output var> <interrupt after...> -- <arguments...>)
function(on_terminal output_var)
  set(interrupts "")
  set(arguments ${ARGN})
  list(FIND arguments "--" split)
  list(SUBLIST arguments 0 ${split} texts)
  math(EXPR from "${split} + 1")
  list(SUBLIST arguments ${from} -1 words)
  foreach(text IN LISTS texts)
    list(APPEND interrupts --interrupt-after "${text}")
  endforeach()
  execute_process(COMMAND ${PTY} ${interrupts} --seconds 60 -- ${HOST} --install-backend ${BACKEND} ${words}
                  OUTPUT_VARIABLE output ERROR_VARIABLE problems RESULT_VARIABLE code)
  if(NOT code EQUAL 0 OR problems)
    message(FATAL_ERROR "the terminal run failed (${code}): ${problems}\n${output}")
  endif()
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# What follows the last occurrence of a text.
function(after output_var text fragment)
  string(FIND "${text}" "${fragment}" at REVERSE)
  if(at LESS 0)
    message(FATAL_ERROR "\"${fragment}\" not shown in:\n${text}")
  endif()
  string(LENGTH "${fragment}" length)
  math(EXPR at "${at} + ${length}")
  string(SUBSTRING "${text}" ${at} -1 rest)
  set(${output_var} "${rest}" PARENT_SCOPE)
endfunction()

function(install_log output_var)
  execute_process(COMMAND ${HOST} log OUTPUT_VARIABLE log RESULT_VARIABLE code)
  set(${output_var} "${log}" PARENT_SCOPE)
endfunction()

# One Ctrl+C: the cancel's final event, then the end.
on_terminal(shown "downloading" -- install --product A --scenario slow:20)
expect_contains("${shown}" "cancel sent" "one Ctrl+C")
expect_missing("${shown}" "^C" "one Ctrl+C")
expect_count("${shown}" "install cancelled" 1 "the cancel's message")
after(rest "${shown}" "workflow ended, exit code 1602")
expect("one Ctrl+C: nothing after the end but the status:\n${shown}" rest MATCHES "^[ \r\n]*\\[exit 130\\]\n$")
install_log(log)
after(rest "${log}" "Exit Code: 1602")
expect_contains("${rest}" "END Norvane Setup" "Install.log after one Ctrl+C")
expect_missing("${log}" "Exit Code: 0" "Install.log after one Ctrl+C")

# Two: the operation abandoned, the workflow not ended.
file(REMOVE_RECURSE "$ENV{WQIM_PROGRAM_FILES_COMMON}/Norvane/Installers")
on_terminal(shown "downloading" "cancel sent" -- install --product A --scenario uncancellable:20)
expect_missing("${shown}" "^C" "two Ctrl+C")
expect_missing("${shown}" "workflow ended" "two Ctrl+C")
expect_contains("${shown}" "wqim-host: Ctrl+C again: operation abandoned" "two Ctrl+C")
after(rest "${shown}" "operation abandoned")
expect("two Ctrl+C: one line after the abandon, then the status:\n${shown}" rest MATCHES "^[^\n]*\n[ \r\n]*\\[exit 130\\]\n$")
install_log(log)
expect_missing("${log}" "Exit Code:" "Install.log of an abandoned operation")
expect_missing("${log}" "END Norvane Setup" "Install.log of an abandoned operation")

# Ctrl+C on an operation deaf to the cancel, which then succeeds: the
# status is the workflow's, not 130; the tool's words go after "wqim-host: ".
on_terminal(shown "downloading" -- install --product A --scenario uncancellable:2)
expect_contains("${shown}" "wqim-host: Ctrl+C: cancel sent" "Ctrl+C on an uncancellable install")
expect_count("${shown}" "install completed" 1 "the uncancellable install's message")
after(rest "${shown}" "workflow ended, exit code 0")
expect("an install that succeeds after Ctrl+C ends with status 0:\n${shown}" rest MATCHES "^[ \r\n]*\\[exit 0\\]\n$")

# log --follow ends with Ctrl+C, and says so with 130.
on_terminal(shown "END Norvane Setup" -- log --follow --tail 3)
expect("log --follow ended by Ctrl+C ends with status 130:\n${shown}" shown MATCHES "\\[exit 130\\]\n$")

# No Ctrl+C: the live bar, and the final message once.
on_terminal(shown -- install --product A --scenario slow:2)
expect_count("${shown}" "install completed" 1 "the success's message")
after(rest "${shown}" "workflow ended, exit code 0")
expect("a live install ends with status 0:\n${shown}" rest MATCHES "^[ \r\n]*\\[exit 0\\]\n$")
