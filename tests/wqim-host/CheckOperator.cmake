# wqim-host as an operator meets it: exit statuses that never mix the
# workflow's code with the tool's own, each reason and message once,
# request files checked before anything starts, queries the library does
# not answer, the versions, and the diagnosis of a backend.
#   -DHOST -DEMULATOR -DFIXTURES -DBACKEND=<reference backend>
#   -DINCOMPLETE=<a backend without wqpimRepairProduct> -DVERSION=<product version> -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Host.cmake)

fresh_machine()

# A workflow that fails: status 1, its code printed once, in the file of
# --exit-code and in the last JSON line.
run_host(output code --plain --install-backend ${BACKEND} --exit-code ${WORK}/code.txt
         install --product A --scenario failure:1603)
expect_status(${code} 1 "a failed install" "${output}")
expect_count("${output}" "failed with error 1603" 1 "the failure's message")
expect_contains("${output}" "workflow ended, exit code 1603" "the failed install")
file(READ ${WORK}/code.txt written)
expect("--exit-code writes 1603, not \"${written}\"" written STREQUAL "1603\n")

run_host(output code --json --install-backend ${BACKEND} install --product A --scenario failure:1603)
expect_status(${code} 1 "a failed install in JSON" "${output}")
split_lines(line "${output}")
math(EXPR last "${line_COUNT} - 1")
expect("the last JSON line tells status and code: ${line_${last}}"
       line_${last} STREQUAL "{\"event\":\"exit\",\"status\":1,\"workflowExitCode\":1603}")

run_host(output code --plain --install-backend ${BACKEND} install --product A)
expect_status(${code} 0 "an install" "${output}")
expect_count("${output}" "install completed" 1 "the success's message")

# A caller's control characters reach the terminal shown, never obeyed: an
# action's data in its echo, and in a problem's reason.
string(ASCII 27 escape)
string(ASCII 7 bell)
run_host(output code --plain --install-backend ${BACKEND} launch "P1${escape}]0;title${bell}${escape}[2J")
expect_status(${code} 0 "a launch with control characters" "${output}")
expect_contains("${output}" "> launchApp P1\\x1B]0;title\\x07\\x1B[2J" "the echo of the launch")
expect_missing("${output}" "${escape}" "the escape character")
run_host(output code --install-backend ${BACKEND} query "bogus${escape}[2J" X)
expect_contains("${output}" "bogus\\x1B[2J" "a refused query name")
expect_missing("${output}" "${escape}" "the escape character of a refused name")

# Problems of the tool's own: status 3, the reason once, no workflow left
# half told.
run_host(output code install --product A)
expect_status(${code} 3 "an install without a backend" "${output}")
expect_count("${output}" "no backend in" 1 "the missing backend")
expect_missing("${output}" "workflow ended" "a workflow that never started")

run_host(output code --install-backend ${INCOMPLETE} install --product A)
expect_status(${code} 3 "an install with an incomplete backend" "${output}")
expect_contains("${output}" "lacks the entry point wqpimRepairProduct" "the start's diagnosis")
expect_count("${output}" "wqpimRepairProduct" 1 "the start's diagnosis")

# check-backend: what the library would make of a file.
write_bytes(${WORK}/elf-i386.so ${FIXTURES}/elf-i386.hex)
write_bytes(${WORK}/pe-x86-64.dll ${FIXTURES}/pe-x86-64.hex)
if(EMULATOR)
  set(wrong_architecture ${WORK}/pe-x86-64.dll)
  set(other_system ${WORK}/elf-i386.so)
  set(architecture_message "built for x86-64 (64-bit)")
else()
  set(wrong_architecture ${WORK}/elf-i386.so)
  set(other_system ${WORK}/pe-x86-64.dll)
  set(architecture_message "built for i386 (32-bit)")
endif()
set(cases
  "${BACKEND}=>0=>all 12 entry points"
  "${INCOMPLETE}=>3=>missing: wqpimRepairProduct"
  "${FIXTURES}/bad-step.wqim=>3=>not a library"
  "${other_system}=>3=>not a library for this system"
  "${wrong_architecture}=>3=>${architecture_message}"
  "${WORK}/none.so=>3=>no file at")
foreach(case IN LISTS cases)
  string(REPLACE "=>" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 status)
  list(GET fields 2 message)
  run_host(output code check-backend ${file})
  expect_status(${code} ${status} "check-backend ${file}" "${output}")
  expect_contains("${output}" "${message}" "check-backend ${file}")
endforeach()

# Windows: a backend whose dependency lies beside it loads, as WQIM loads it.
if(EMULATOR)
  file(MAKE_DIRECTORY ${WORK}/beside)
  file(COPY ${DEPENDENT} ${DEPENDENCY} DESTINATION ${WORK}/beside)
  get_filename_component(dependent_name ${DEPENDENT} NAME)
  run_host(output code check-backend ${WORK}/beside/${dependent_name})
  expect_status(${code} 0 "check-backend of a backend with its dependency beside it" "${output}")
  expect_contains("${output}" "all 12 entry points" "check-backend of a backend with its dependency beside it")
endif()

# Nothing starts before the arguments and the request file are known good.
run_host(output code --install-backend ${BACKEND} query bogusQuery X)
expect_status(${code} 2 "a query the library does not answer" "${output}")
expect_contains("${output}" "not \"bogusQuery\"" "the unknown query")
expect_missing("${output}" "workflow" "the unknown query")
foreach(request ${WORK}/none.xml ${FIXTURES}/not-a-request.xml)
  run_host(output code --install-backend ${BACKEND} install --request ${request})
  expect_status(${code} 3 "install --request ${request}" "${output}")
  expect_missing("${output}" "backend installed" "install --request ${request}")
  expect_missing("${output}" "workflow" "install --request ${request}")
endforeach()
expect_contains("${output}" "not a request document" "install --request not-a-request.xml")

# The tool's version and the loaded library's, as the library's file tells
# it: its version resource, or on Linux its version note, also in a copy
# named otherwise.
foreach(word version --version)
  run_host(output code ${word})
  expect_status(${code} 0 "${word}" "${output}")
  expect_contains("${output}" "wqim-host ${VERSION}\n" "${word}")
  expect_contains("${output}" "library ${VERSION} " "${word}")
endforeach()
if(NOT EMULATOR)
  get_filename_component(host_folder ${HOST} DIRECTORY)
  file(REAL_PATH ${host_folder}/../lib/libwqim.so.4 library)
  file(COPY_FILE ${library} ${WORK}/libwqim.so.1.2.3)
  run_host(output code --library ${WORK}/libwqim.so.1.2.3 version)
  expect_status(${code} 0 "version of a renamed copy" "${output}")
  expect_contains("${output}" "library ${VERSION} (version note of " "a renamed copy")
endif()

# A wait that runs out: cancel, then the final event of the cancel, then
# the end; an operation deaf to the cancel is abandoned and the workflow
# left as it is.
run_host(output code --plain --timeout 0.5 --install-backend ${BACKEND} install --product A --scenario slow)
expect_status(${code} 5 "an install that outlasts its wait" "${output}")
expect_contains("${output}" "no final event within 0.5 s" "the wait that ran out")
expect_contains("${output}" "workflow ended, exit code 1602" "the wait that ran out")
run_host(output code --plain --timeout 0.5 --install-backend ${BACKEND} install --product A
         --scenario uncancellable)
expect_status(${code} 5 "an install deaf to the cancel" "${output}")
expect_contains("${output}" "operation abandoned" "an install deaf to the cancel")
expect_missing("${output}" "workflow ended" "an install deaf to the cancel")
run_host(output code check-backend)
expect_status(${code} 3 "check-backend after an abandoned run" "${output}")
expect_contains("${output}" "no backend in" "the backend put back after an abandoned run")

# A backend installed over one that a running host has loaded leaves that
# host's file as it was: written into, the host's code would change under
# it (it died of SIGBUS). The file a host has mapped is held here by a
# second name.
if(NOT EMULATOR)
  set(box "$ENV{WQIM_PROGRAM_FILES_COMMON}/Norvane/Norvane Desktop Common/WQBox")
  foreach(keep --keep-backend "")
    run_host(output code --install-backend ${BACKEND} --keep-backend check-backend)
    expect_status(${code} 0 "a backend installed to stay" "${output}")
    if(keep STREQUAL "")
      # what a run that could not put it back leaves: its saved copy
      file(COPY_FILE "${box}/libwqpim.so" "${box}/libwqpim.so.wqim-host-saved")
    endif()
    file(REMOVE ${WORK}/loaded.so)
    file(CREATE_LINK "${box}/libwqpim.so" ${WORK}/loaded.so)
    run_host(output code --install-backend ${INCOMPLETE} ${keep} check-backend)
    file(SHA256 ${WORK}/loaded.so loaded)
    file(SHA256 ${BACKEND} installed)
    expect("installing [${keep}] over a loaded backend leaves its file as it was" loaded STREQUAL installed)
    file(REMOVE "${box}/libwqpim.so" "${box}/libwqpim.so.wqim-host-saved")
  endforeach()
endif()

run_host(output code --install-backend ${BACKEND} run ${FIXTURES}/wrong-code.wqim)
expect_status(${code} 4 "a script whose wait expects another code" "${output}")
