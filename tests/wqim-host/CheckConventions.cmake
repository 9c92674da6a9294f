# wqim-host keeps the table of its help: every diagnostic on standard error
# after "wqim-host: ", each exit status as the help gives it, what can be
# checked checked before anything starts, and with --json every error also
# a JSON event. Then the operations of a script, each waited for and its
# events labelled with it, and the plain view of a run without a terminal.
#   -DHOST -DEMULATOR -DFIXTURES -DBACKEND=<reference backend> -DWORK=<scratch folder>
#   -DMANUAL=<wqim-host.1>
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Host.cmake)

fresh_machine()

# Standard output and error apart (under Wine they arrive together).
function(run_split out_var err_var code_var)
  execute_process(COMMAND ${EMULATOR} ${HOST} ${ARGN}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
  string(REPLACE "\r\n" "\n" out "${out}")
  string(REPLACE "\r\n" "\n" err "${err}")
  set(${out_var} "${out}" PARENT_SCOPE)
  set(${err_var} "${err}" PARENT_SCOPE)
  set(${code_var} "${code}" PARENT_SCOPE)
endfunction()

# Each row: the arguments joined with "|", the status, what the diagnostic
# says, and a word the output must not hold (what would have started), or
# nothing.
set(b "--install-backend|${BACKEND}")
# A state of log --follow cut short, and one of another log.
file(WRITE ${WORK}/torn.state "wqim-host log --follow state 1\nlog ${FIXTURES}/Install.log\ngenera")
file(WRITE ${WORK}/other.state "wqim-host log --follow state 1\nlog /elsewhere/Install.log\ngeneration fffe\n"
     "offset 2\nworkflows 0\nend\n")
set(rows
  "${b}|run|${FIXTURES}/run-empty-product.wqim=>2=>--product needs a product code=>workflow started"
  "install|--request|${WORK}/missing.xml=>3=>cannot read the request=>"
  "run|${WORK}/missing.wqim=>3=>cannot read the script=>"
  "log|--path|${WORK}/missing.log=>3=>no log at=>"
  "log|--path|${FIXTURES}/not-a-request.xml=>3=>is not a log of WQIM=>DriverInfo"
  "summary|--path|${FIXTURES}/not-a-request.xml=>3=>is not a summary of WQIM=>DriverInfo"
  "log|--state|${WORK}/follow.state=>2=>--state keeps the place of --follow=>"
  "log|--follow|--path|${FIXTURES}/Install.log|--state|${WORK}/torn.state=>3=>cut short=>Exit Code"
  "log|--follow|--path|${FIXTURES}/Install.log|--state|${WORK}/other.state=>3=>keeps the place in /elsewhere=>Exit Code"
  "--exit-code|${WORK}/no/folder/code.txt|${b}|install|--product|A=>3=>cannot write the exit code=>> install"
  "--library|${WORK}/missing.so|${b}|install|--product|A=>3=>missing.so=>backend installed"
  "${b}|--install-backend|${WORK}/missing.so|install|--product|A=>3=>missing.so=>> install"
  "retry=>2=>retry acts on an operation of this run=>workflow started"
  "cancel=>2=>cancel acts on an operation of this run=>workflow started"
  "${b}|run|${FIXTURES}/cancel-first.wqim=>2=>cancel acts on an operation that runs=>workflow started"
  "${b}|--timeout|0.3|install|--product|A|--scenario|uncancellable=>5=>operation abandoned=>"
  "bogus=>2=>unknown command=>")
foreach(row IN LISTS rows)
  string(REPLACE "=>" ";" fields "${row}")
  list(GET fields 0 joined)
  list(GET fields 1 status)
  list(GET fields 2 said)
  list(GET fields 3 unstarted)
  string(REPLACE "|" ";" arguments "${joined}")
  foreach(view plain json)
    if(view STREQUAL "json")
      run_split(out err code --json ${arguments})
    else()
      run_split(out err code ${arguments})
    endif()
    set(what "[${view}: ${joined}]")
    expect_status(${code} ${status} "${what}" "${out}${err}")
    if(EMULATOR)
      set(err "${out}${err}")
    endif()
    expect("${what} tells \"${said}\" on standard error after \"wqim-host: \":\n${err}"
           err MATCHES "(^|\n)wqim-host: [^\n]*${said}")
    if(NOT EMULATOR AND view STREQUAL "plain")
      expect_missing("${out}" "${said}" "${what} on standard output")
    endif()
    if(unstarted)
      expect_missing("${out}" "${unstarted}" "${what}, before anything starts")
    endif()
    if(view STREQUAL "json")
      # Every line an object; the error among them, and the status last.
      # (Under Wine standard error's lines come in between.)
      if(EMULATOR)
        string(REGEX REPLACE "(^|\n)(wqim-host: |see \")[^\n]*" "" out "${out}")
      endif()
      split_lines(line "${out}")
      set(told FALSE)
      math(EXPR last "${line_COUNT} - 1")
      foreach(i RANGE ${last})
        string(JSON event ERROR_VARIABLE bad GET "${line_${i}}" event)
        if(bad)
          message(FATAL_ERROR "${what}: line ${i} is not a JSON event: ${line_${i}}")
        endif()
        if(event STREQUAL "problem" OR event STREQUAL "abandoned")
          if(event STREQUAL "abandoned")
            string(JSON message GET "${line_${i}}" reason)
            set(message "${message}: operation abandoned")
          else()
            string(JSON message GET "${line_${i}}" message)
          endif()
          string(FIND "${message}" "${said}" at)
          if(at GREATER_EQUAL 0)
            set(told TRUE)
          endif()
        endif()
      endforeach()
      expect("${what}: no JSON event tells \"${said}\":\n${out}" told)
      expect("${what}: the last line is the exit event with status ${status}: ${line_${last}}"
             line_${last} MATCHES "^{\"event\":\"exit\",\"status\":${status}[,}]")
    endif()
  endforeach()
endforeach()

# An empty product code, given as such (a CMake list cannot carry it).
execute_process(COMMAND ${EMULATOR} ${HOST} install --product "" OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE code)
expect_status(${code} 2 "install --product ''" "${out}${err}")
expect_contains("${out}${err}" "wqim-host: --product needs a product code" "install --product ''")

# A Summary.htm that is a pipe or a device (a careless neighbour's) is no
# summary: refused at once, not read for ever.
if(NOT EMULATOR)
  execute_process(COMMAND mkfifo ${WORK}/pipe.htm)
  foreach(path ${WORK}/pipe.htm /dev/zero)
    execute_process(COMMAND ${HOST} summary --path ${path} OUTPUT_VARIABLE out ERROR_VARIABLE err
                    RESULT_VARIABLE code TIMEOUT 60)
    expect_status("${code}" 3 "summary --path ${path}" "${out}${err}")
    expect_contains("${err}" "is not a summary of WQIM" "summary --path ${path}")
  endforeach()
endif()

# What the tool writes (a report, an archive, the exit code) never goes
# through a link another user put in a folder everyone may write (/tmp):
# they would choose what it overwrites. A link of the user's own is
# followed as before.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EMULATOR AND uid STREQUAL "0")
  set(shared ${WORK}/shared)
  file(MAKE_DIRECTORY ${shared})
  execute_process(COMMAND chmod 1777 ${shared})
  file(WRITE ${WORK}/victim.txt "precious\n")
  foreach(writer "report|--path|${FIXTURES}/Install.log|-o" "collect|-o" "--exit-code")
    string(REPLACE "|" ";" words "${writer}")
    set(link ${shared}/out)
    file(REMOVE ${link})
    file(CREATE_LINK ${WORK}/victim.txt ${link} SYMBOLIC)
    execute_process(COMMAND chown -h 54321:54321 ${link})
    if(writer STREQUAL "--exit-code")
      set(arguments --exit-code ${link} --install-backend ${BACKEND} install --product A)
    else()
      set(arguments ${words} ${link})
    endif()
    run_split(out err code ${arguments})
    expect_status(${code} 3 "${writer} into another user's link in ${shared}" "${out}${err}")
    expect_contains("${err}" "will not write through" "${writer} into another user's link")
    file(READ ${WORK}/victim.txt victim)
    expect("${writer} left the link's target alone: ${victim}" victim STREQUAL "precious\n")
  endforeach()
  # The user's own link is the user's to follow.
  file(REMOVE ${shared}/out)
  file(CREATE_LINK ${WORK}/own.html ${shared}/out SYMBOLIC)
  run_split(out err code report --path ${FIXTURES}/Install.log -o ${shared}/out)
  expect_status(${code} 0 "report -o the user's own link" "${out}${err}")
  expect("report -o the user's own link writes its target" EXISTS ${WORK}/own.html)
endif()

# A script's operations, one after the other without a wait step: each is
# waited for, and each event is labelled with its operation.
set(backend --install-backend ${BACKEND})
run_split(out err code --json ${backend} run ${FIXTURES}/three-operations.wqim)
expect_status(${code} 0 "three operations in a script" "${out}${err}")
split_lines(line "${out}")
set(labels "")
set(finals "")
math(EXPR last "${line_COUNT} - 1")
foreach(i RANGE ${last})
  string(JSON event GET "${line_${i}}" event)
  if(event STREQUAL "notification")
    string(JSON operation GET "${line_${i}}" operation)
    string(JSON kind GET "${line_${i}}" kind)
    string(JSON type ERROR_VARIABLE none GET "${line_${i}}" progressType)
    if(kind EQUAL 4)
      list(APPEND finals ${operation})
    elseif(NOT type STREQUAL "")
      list(APPEND labels "${operation}:${type}")
    endif()
  endif()
endforeach()
list(JOIN finals " " finals)
expect("the finals in the script's order: ${finals}" finals STREQUAL "checkForUpdate uninstall install")
# checkForUpdate's events are update checks (progress type 4), the others' never.
foreach(label IN LISTS labels)
  if(label MATCHES "^checkForUpdate:")
    expect("an update check's event: ${label}" label STREQUAL "checkForUpdate:4")
  elseif(label MATCHES ":4$")
    message(FATAL_ERROR "an event of ${label} is an update check's")
  endif()
endforeach()

# Without a terminal: a line per phase change and per 10 %, then the end;
# --json still gives every event.
run_split(out err code --plain ${backend} install --product A --scenario slow:1)
expect_status(${code} 0 "a plain install" "${out}${err}")
split_lines(line "${out}")
set(seen "")
set(progress_lines 0)
math(EXPR last "${line_COUNT} - 1")
foreach(i RANGE ${last})
  if(line_${i} MATCHES "^  install +([0-9]+)\\.[0-9]%  ([a-z ]+[a-z])  ")
    math(EXPR tenth "${CMAKE_MATCH_1} / 10")
    set(step "${CMAKE_MATCH_2}/${tenth}")
    list(FIND seen "${step}" again)
    expect("a plain install prints ${step} once:\n${out}" again LESS 0)
    list(APPEND seen "${step}")
    math(EXPR progress_lines "${progress_lines} + 1")
  endif()
endforeach()
expect("a plain install prints between 3 and 25 progress lines, not ${progress_lines}:\n${out}"
       progress_lines GREATER_EQUAL 3 AND progress_lines LESS_EQUAL 25)
expect_count("${out}" "install completed" 1 "the plain install's end")
run_split(out err code --json ${backend} install --product A --scenario slow:1)
string(REGEX MATCHALL "\"event\":\"notification\"" events "${out}")
list(LENGTH events count)
expect("--json gives every event: ${count}" count GREATER 100)

# help environment names every variable and switch file with its default;
# the manual page names them and every command.
run_host(output code help environment)
expect_status(${code} 0 "help environment" "${output}")
set(variables WQIM_PROGRAM_FILES_COMMON WQIM_COMMON_APPDATA WQIM_DEBUG_OUTPUT WQPIM_SCENARIO
              WQPIM_CONFLICTING_PROCESSES vrt.trace vrt.debug keeplogs)
if(NOT EMULATOR)
  list(APPEND variables WQIM_PROGRAM_FILES TMPDIR XDG_CONFIG_HOME LC_ALL LANG)
endif()
foreach(variable IN LISTS variables)
  expect_contains("${output}" "${variable}" "help environment")
endforeach()
run_host(output code help)
expect_contains("${output}" "help environment" "the help's overview")
file(READ "${MANUAL}" manual)
string(REPLACE "\\-" "-" manual "${manual}")
string(REGEX MATCH "\nCommands:\n.*\n\n" section "${output}")
string(FIND "${section}" "\n\n" end)
string(SUBSTRING "${section}" 0 ${end} section)
string(REGEX MATCHALL "\n  [a-z-]+" listed "${section}")
foreach(command IN LISTS listed)
  string(STRIP "${command}" command)
  expect("the manual page names the command ${command}" manual MATCHES "\n\\.BR? ${command}[ \n]")
endforeach()
string(REGEX MATCH "\nOptions:\n.*" section "${output}")
string(REGEX MATCHALL "\n  --[a-z-]+" listed "${section}")
foreach(option IN LISTS listed)
  string(STRIP "${option}" option)
  expect_contains("${manual}" "${option}" "the manual page")
endforeach()
foreach(variable IN LISTS variables)
  expect_contains("${manual}" "${variable}" "the manual page")
endforeach()
