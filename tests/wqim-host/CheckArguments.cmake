# Bad arguments: one line that says what is wrong, then where the help of
# the command is; exit code 2, and never a crash.
#   -DHOST -DEMULATOR -DFIXTURES=<fixture folder>
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Host.cmake)

# Each case: the arguments joined with "|", the help it points to, the message.
set(cases
  "=>help=>no command given"
  "bogus=>help=>unknown command \"bogus\""
  "install=>help install=>install needs --product CODE or --request FILE"
  "install|--product=>help install=>--product needs a value"
  "install|--product|A|--request|r.xml=>help install=>--request and --product exclude each other"
  "install|--product|A|--expect|many=>help install=>--expect takes a number"
  "uninstall=>help uninstall=>uninstall needs DATA or --product CODE"
  "query=>help query=>query needs a name"
  "query|bogusQuery=>help query=>not \"bogusQuery\""
  "query|getAvailableUpdates=>help query=>query getAvailableUpdates needs DATA or --product CODE"
  "retry|later=>help retry=>retry: unexpected word \"later\""
  "cancel|--now=>help cancel=>cancel: unknown option --now"
  "check-backend|a|b=>help check-backend=>check-backend: unexpected word \"b\""
  "wait=>help wait=>\"wait\" is a step of a script"
  "log|--level|LOUD=>help log=>--level takes TRACE, DEBUG, INFO, WARN, ERROR, FATAL or a number"
  "log|--tail|-3=>help log=>--tail takes a count"
  "--timeout|soon|where=>help=>--timeout takes seconds"
  "--library=>help=>--library needs a value"
  "--exit-code=>help=>--exit-code needs a value"
  "help|bogus=>help=>no help for \"bogus\""
  "run=>help run=>run needs a script")
foreach(case IN LISTS cases)
  string(REPLACE "=>" ";" fields "${case}")
  list(GET fields 0 joined)
  list(GET fields 1 topic)
  list(GET fields 2 message)
  string(REPLACE "|" ";" arguments "${joined}")
  run_host(output code ${arguments})
  expect("[${joined}] exits with 2, not ${code}:\n${output}" code EQUAL 2)
  split_lines(line "${output}")
  expect("[${joined}] prints two lines, not ${line_COUNT}:\n${output}" line_COUNT EQUAL 2)
  expect("[${joined}] starts with its message:\n${output}" line_0 MATCHES "^wqim-host: ")
  expect_contains("${line_0}" "${message}" "[${joined}]")
  expect("[${joined}] points to \"wqim-host ${topic}\":\n${output}" line_1 STREQUAL "see \"wqim-host ${topic}\"")
endforeach()

# A wrong line of a script is named, and nothing of the script runs.
run_host(output code run ${FIXTURES}/bad-step.wqim)
expect("a bad script exits with 2, not ${code}:\n${output}" code EQUAL 2)
expect_contains("${output}" "bad-step.wqim:3: unknown step \"instal\"" "the bad script")
string(FIND "${output}" "== first" ran)
expect("nothing of a bad script runs:\n${output}" ran LESS 0)

run_host(output code help)
expect("help exits with 0, not ${code}" code EQUAL 0)
expect_contains("${output}" "usage: wqim-host" "help")
expect_contains("${output}" "Exit status:" "help")
foreach(topic install query check-backend wait)
  run_host(output code help ${topic})
  expect("help ${topic} exits with 0, not ${code}" code EQUAL 0)
  expect("help ${topic} tells of ${topic}:\n${output}" output MATCHES "^(usage: wqim-host [^\n]*|script step: )${topic}")
endforeach()
