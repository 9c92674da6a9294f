# The report of a log in a real browser: headless Chromium loads the page
# (with a filter chosen by the address's fragment) and gives back its DOM.
# Every workflow is listed with its exit code, a filter hides what it
# should, the first error is a link away, and no script of the log's text
# runs. A screenshot stays with the test's output.
#   -DHOST -DEMULATOR -DFIXTURES -DCHROMIUM=<chromium> -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Host.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(report ${WORK}/report.html)
run_host(output code report --path ${FIXTURES}/Workflows.log -o ${report})
expect_status(${code} 0 "report" "${output}")
expect_contains("${output}" "3 workflows, 16 records" "the report's line")

# A fresh profile for each run; the sandbox cannot run as root.
set(browser ${CHROMIUM} --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
            --disable-component-update --disable-sync --disable-extensions --disable-dev-shm-usage)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
  list(APPEND browser --no-sandbox)
endif()
set(runs 0)
function(browse fragment var)
  math(EXPR run "${runs} + 1")
  set(runs ${run} PARENT_SCOPE)
  execute_process(COMMAND ${browser} --user-data-dir=${WORK}/profile-${run} --virtual-time-budget=5000
                          --dump-dom "file://${report}${fragment}"
                  OUTPUT_VARIABLE dom ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0 OR dom STREQUAL "")
    message(FATAL_ERROR "chromium ${fragment} ended with ${status}:\n${errors}")
  endif()
  set(${var} "${dom}" PARENT_SCOPE)
endfunction()

# The records a page shows, by their numbers in the log.
function(shown_records dom var)
  string(REGEX MATCHALL "<tr [^>]*data-record=\"[0-9]+\"" rows "${dom}")
  set(numbers "")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE ".*data-record=\"([0-9]+)\"" "\\1" number "${row}")
    string(APPEND numbers " ${number}")
  endforeach()
  string(STRIP "${numbers}" numbers)
  set(${var} "${numbers}" PARENT_SCOPE)
endfunction()

browse("" dom)
foreach(workflow "1=none" "2=0" "3=1603")
  string(REPLACE "=" ";" pair "${workflow}")
  list(GET pair 0 number)
  list(GET pair 1 exit_code)
  expect_contains("${dom}" "data-workflow=\"${number}\" data-exit-code=\"${exit_code}\"" "workflow ${number}")
endforeach()
shown_records("${dom}" all)
# Each workflow's records together, the workflows in their order.
expect("every record shown: ${all}" all STREQUAL "0 1 2 3 4 11 12 5 6 7 8 9 10 13 14 15")
# The log's markup is text: its script did not run, its image is no element.
expect_contains("${dom}" "<title>Install.log report</title>" "the title the log's script would change")
expect_contains("${dom}" "r3 &lt;script&gt;document.title='pwned'&lt;/script&gt;" "the script as text")
expect_contains("${dom}" "&lt;img src=x onerror=" "the image as text")
expect_missing("${dom}" "<img" "an image element")
expect_contains("${dom}" "&lt;password&gt;****&lt;/password&gt;" "the secret as masked in the log")
expect_contains("${dom}" "href=\"#workflow=3&amp;record=6\"" "the first error of workflow 3")

# Filters, chosen in the address as a link or the controls set them.
set(rows
  "#process=913=>5 6 7 8 9 10 13 14 15"
  "#level=ERROR,FATAL&q=install=>13"
  "#workflow=2&module=wqpim=>"
  "#workflow=2&module=WQPIM=>3 4"
  "#workflow=3&record=6=>5 6 7 8 9 10 13 14 15")
foreach(row IN LISTS rows)
  row_fields("${row}" fragment expected)
  browse("${fragment}" dom)
  shown_records("${dom}" numbers)
  expect("${fragment} shows [${expected}], not [${numbers}]" numbers STREQUAL expected)
endforeach()
expect_contains("${dom}" "data-record=\"6\" id=\"record-6\"" "the first error's row")
string(REGEX MATCH "<tr class=\"[^\"]*target[^\"]*\" data-record=\"([0-9]+)\"" marked "${dom}")
expect("the link marks the first error: ${marked}" CMAKE_MATCH_1 STREQUAL "6")

execute_process(COMMAND ${browser} --user-data-dir=${WORK}/profile-shot --window-size=1280,1600
                        --screenshot=${WORK}/report.png "file://${report}"
                OUTPUT_QUIET ERROR_QUIET TIMEOUT 60)
if(EXISTS ${WORK}/report.png)
  message(STATUS "screenshot of the report: ${WORK}/report.png")
endif()
file(REMOVE_RECURSE ${WORK}/profile-1 ${WORK}/profile-2 ${WORK}/profile-3 ${WORK}/profile-4 ${WORK}/profile-5
     ${WORK}/profile-6 ${WORK}/profile-shot)
