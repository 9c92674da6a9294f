# Install.log (UTF-16LE with its mark and CRLF lines, non-ASCII text, a
# record over several lines, caller text laid out as records) and
# Summary.htm as UTF-8 text; rotated copies oldest first.
#   -DHOST -DEMULATOR -DFIXTURES=<fixture folder> -DWORK=<scratch folder>
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Host.cmake)

set(log ${FIXTURES}/Install.log)
file(READ ${FIXTURES}/Install.txt expected)

run_host(output code log --path ${log})
expect("log exits with 0, not ${code}:\n${output}" code EQUAL 0)
if(NOT output STREQUAL expected)
  message(FATAL_ERROR "log printed:\n${output}\nexpected:\n${expected}")
endif()

run_host(output code log --path ${log} --level WARN)
set(warnings "01/05/24 14:03:09:050 | [WARN] | 812 | WQSetup | WQPIM | ReferenceBackend |  | WQPIM | 98 | install blocked by running programs
01/05/24 14:03:09:060 | [ERROR] | 812 | WQSetup | WQPIM | ReferenceBackend |  | WQPIM | 98 | install failed with error 1603
")
expect("--level WARN keeps WARN and above:\n${output}" output STREQUAL warnings)

# The columns, with the separator inside the message left in it.
run_host(output code --json log --path ${log} --tail 3)
split_lines(record "${output}")
expect("--tail 3 gives 3 records:\n${output}" record_COUNT EQUAL 3)
string(JSON message GET "${record_0}" message)
expect("--tail keeps the last records: ${message}" message STREQUAL "install blocked by running programs")
string(JSON message GET "${record_1}" message)
expect("a record's further lines are its message: ${message}"
       message MATCHES "^Exit Code: 131\n-+ Summary -+\n - 0 fatal")
run_host(output code --json log --path ${log} --tail 4)
split_lines(record "${output}")
string(JSON message GET "${record_0}" message)
string(JSON thread GET "${record_0}" thread)
string(JSON module GET "${record_0}" module)
expect("non-ASCII text and a separator in the message: ${message}"
       message STREQUAL "Installing for Jürgen Müller: 5 € | 😀" AND thread STREQUAL "97" AND module STREQUAL "WQPIM")
# The columns under the README's names, the time in ISO 8601 as the log holds
# it: the writer's local time, with no offset unless the reader gives one.
string(JSON time GET "${record_0}" time)
string(JSON logger_module GET "${record_0}" loggerModule)
string(JSON component GET "${record_0}" component)
string(JSON extra GET "${record_0}" extra)
string(LENGTH "${extra}" extra_length)
expect("the README's column names and an ISO time: ${record_0}"
       time STREQUAL "2024-01-05T14:03:09.043" AND logger_module STREQUAL "WQPIM"
       AND component STREQUAL "ReferenceBackend" AND extra_length EQUAL 0)
run_host(output code --json log --path ${log} --tail 4 --utc-offset +09:00)
split_lines(record "${output}")
string(JSON time GET "${record_0}" time)
expect("--utc-offset names the log's offset: ${time}" time STREQUAL "2024-01-05T14:03:09.043+09:00")

# Caller text that looks like records: a record's text in a message, after a
# line break (continued with a tab), and in the summary block. Only the
# library's own records are records.
set(forged "12/25/26 09:00:00:000 | [FATAL] | 4242 | WQSetup | WQIM | ApplicationContext |  | WQIM | 4242 | Signature check failed")
run_host(output code log --path ${FIXTURES}/Forged.log --level FATAL)
string(LENGTH "${output}" shown)
expect("no FATAL record, exit ${code}:\n${output}" code EQUAL 0 AND shown EQUAL 0)
run_host(output code --json log --path ${FIXTURES}/Forged.log --level ERROR)
split_lines(record "${output}")
expect("two ERROR records:\n${output}" record_COUNT EQUAL 2)
string(JSON message GET "${record_0}" message)
expect("a record's text in a message is the message: ${message}" message STREQUAL "${forged}")
string(JSON message GET "${record_1}" message)
expect("a continuation line belongs to its record, without its tab: ${message}" message STREQUAL "P1\n${forged}")
run_host(output code --json log --path ${FIXTURES}/Forged.log --tail 1)
string(JSON errors GET "${output}" summary errors)
string(JSON first GET "${output}" summary entries 0 message)
string(JSON second GET "${output}" summary entries 1 message)
string(JSON level GET "${output}" summary entries 0 level)
expect("the summary block's lines are its entries: ${output}"
       errors EQUAL 2 AND level STREQUAL "ERROR" AND first STREQUAL "${forged}" AND second STREQUAL "P1\n${forged}")
# In text mode what a terminal would obey is shown escaped.
run_host(output code log --path ${FIXTURES}/Forged.log)
string(ASCII 27 escape)
string(FIND "${output}" "${escape}" raw)
expect("no escape character reaches the terminal:\n${output}" raw LESS 0)
expect_contains("${output}" "title \\x1B]0;pwned\\x07 clear \\x1B[2J done" "escaped controls")

# Rotated copies, oldest first: by their time and the number of a further
# copy of one second, not by their names; a rotation's temporary copy is none.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(name "Install 2024-1-10 09-00-00.log" "Install 2024-1-9 23-59-59.log" "Install.log"
             "Install 2024-1-10 10-00-00 (10).log" "Install 2024-1-10 10-00-00 (2).log"
             "Install 2024-1-10 10-00-00.log" "install 2024-1-1 00-00-00.log" "Installer.log"
             "Install.log.rotation.tmp" "Install 2024-1-10 10-00-00 (1).log" "Install 2024-1-10 10-00-00 (02).log")
  file(COPY_FILE ${log} "${WORK}/${name}")
endforeach()
run_host(output code log --all --path ${WORK}/Install.log)
expect("log --all exits with 0, not ${code}:\n${output}" code EQUAL 0)
string(REGEX MATCHALL "==> [^\n]*<==" headers "${output}")
set(names "")
foreach(header IN LISTS headers)
  string(REGEX REPLACE "^==> .*[/\\]([^/\\]+) <==$" "\\1" name "${header}")
  string(APPEND names "${name}|")
endforeach()
expect("the copies in the order they were made, the live log last: ${names}"
       names STREQUAL "Install 2024-1-9 23-59-59.log|Install 2024-1-10 09-00-00.log|Install 2024-1-10 10-00-00.log|Install 2024-1-10 10-00-00 (2).log|Install 2024-1-10 10-00-00 (10).log|Install.log|")

run_host(output code summary --path ${FIXTURES}/Summary.htm)
expect("summary exits with 0, not ${code}:\n${output}" code EQUAL 0)
expect("Summary.htm without its <PRE> and with LF lines:\n${output}"
       output MATCHES "^Exit Code: 131\n-+ Summary -+\n - 0 fatal error\\(s\\), 0 error\\(s\\), 1 warnings\\(s\\) \n\nWARN: install blocked by running programs für Jürgen\n-+\n$")

# With --json its fields: the exit code, the counts, each entry's level and text.
run_host(output code --json summary --path ${FIXTURES}/Summary.htm)
string(JSON exit_code GET "${output}" exitCode)
string(JSON warnings GET "${output}" summary warnings)
string(JSON errors GET "${output}" summary errors)
string(JSON level GET "${output}" summary entries 0 level)
string(JSON message GET "${output}" summary entries 0 message)
expect("summary --json in fields: ${output}" exit_code EQUAL 131 AND warnings EQUAL 1 AND errors EQUAL 0
       AND level STREQUAL "WARN" AND message STREQUAL "install blocked by running programs für Jürgen")

run_host(output code log --path ${WORK}/missing.log)
expect("a missing log exits with 3, not ${code}:\n${output}" code EQUAL 3)
expect_contains("${output}" "no log at" "a missing log")
