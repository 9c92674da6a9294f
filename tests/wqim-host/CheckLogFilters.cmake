# The filters of log, as a table of rows over one log of three workflows of
# two processes and one that started before the file: which records each
# row keeps, named by their messages. Then the arguments they refuse.
#   -DHOST -DEMULATOR -DFIXTURES=<fixture folder>
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Host.cmake)

set(log ${FIXTURES}/Workflows.log)

# The records of log's text output, each by a short name: rN for the
# messages that start with it, start<pid>, end<pid>, exitN, version, rule
# and env for the lines of the environment header.
function(record_names output var)
  set(names "")
  split_lines(line "${output}")
  math(EXPR last "${line_COUNT} - 1")
  foreach(i RANGE 0 ${last})
    if(line_COUNT EQUAL 0)
      break()
    endif()
    set(text "${line_${i}}")
    if(NOT text MATCHES "^[0-9][0-9]/[^|]+\\| \\[[A-Z]+\\] \\| ([0-9]+) \\|[^|]*\\|[^|]*\\|[^|]*\\|[^|]*\\|[^|]*\\|[^|]*\\| (.*)$")
      continue()
    endif()
    set(process "${CMAKE_MATCH_1}")
    set(message "${CMAKE_MATCH_2}")
    if(message MATCHES "^(r[0-9]) ")
      set(name "${CMAKE_MATCH_1}")
    elseif(message MATCHES "START Norvane")
      set(name "start${process}")
    elseif(message MATCHES "END Norvane")
      set(name "end${process}")
    elseif(message MATCHES "^Exit Code: ([0-9]+)")
      set(name "exit${CMAKE_MATCH_1}")
    elseif(message MATCHES "^Norvane Setup Version")
      set(name "version")
    elseif(message MATCHES "^\\*+$")
      set(name "rule")
    else()
      set(name "env")
    endif()
    string(APPEND names " ${name}")
  endforeach()
  string(STRIP "${names}" names)
  set(${var} "${names}" PARENT_SCOPE)
endfunction()

set(all "r1 start812 version r2 r3 start913 r4 rule env env rule exit0 end812 r5 exit1603 end913")
set(process913 "start913 r4 rule env env rule r5 exit1603 end913")
set(since930 "start913 r4 rule env env rule exit0 end812 r5 exit1603 end913")
# Each row: the options joined with "|", then the records kept.
set(rows
  "=>${all}"
  "--process|913=>${process913}"
  "--workflow|1=>r1"
  "--workflow|2=>start812 version r2 r3 exit0 end812"
  "--workflow|last=>${process913}"
  "--workflow|9=>"
  "--module|miraUTILS=>r4"
  "--component|referencebackend=>r1 r2 r3 r5"
  "--grep|DISK=>r2 exit0"
  "--grep|onerror=>r3"
  "--since|2024-01-04T09:30=>${since930}"
  "--since|2024-01-04T00:30Z|--utc-offset|+09:00=>${since930}"
  "--until|2024-01-04 09:00:00.001=>r1 start812 version"
  "--since|2024-01-04T09:00:01|--until|2024-01-04T10:00|--level|WARN=>r2 r4"
  "--since|1d=>"
  "--until|1d=>${all}"
  "--level|ERROR|--workflow|3=>r4 r5"
  "--process|812|--tail|1=>end812")
foreach(row IN LISTS rows)
  row_fields("${row}" options expected)
  run_host(output code log --path ${log} ${options})
  expect_status(${code} 0 "log ${options}" "${output}")
  record_names("${output}" names)
  expect("log [${options}] keeps [${expected}], not [${names}]" names STREQUAL expected)
endforeach()

# --json names each record's workflow.
run_host(output code --json log --path ${log} --grep r5)
string(JSON workflow GET "${output}" workflow)
expect("r5 is of workflow 3: ${output}" workflow EQUAL 3)

# Each row: the options, then what the message says.
set(refused
  "--since|2024-01-04T09:30+09:00=>give the offset of the log's local times too (--utc-offset)"
  "--since|soon=>--since takes an ISO 8601 time"
  "--until|2024-02-30=>--until takes an ISO 8601 time"
  "--utc-offset|JST=>--utc-offset takes an offset from UTC"
  "--workflow|0=>--workflow takes a workflow's number (from 1) or last")
foreach(row IN LISTS refused)
  row_fields("${row}" options message)
  run_host(output code log --path ${log} ${options})
  expect_status(${code} 2 "log ${options}" "${output}")
  expect_contains("${output}" "${message}" "log ${options}")
  expect_contains("${output}" "see \"wqim-host help log\"" "log ${options}")
endforeach()
