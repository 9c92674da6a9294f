# Bad arguments: a message that says what is wrong, the usage, exit code 2,
# and never a crash.
#   -DHOST -DEMULATOR -DFIXTURES=<fixture folder>
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/Host.cmake)

# Each case: the arguments joined with "|", then "=>" and the message.
set(cases
  "=>no command given"
  "bogus=>unknown command \"bogus\""
  "install=>install needs --product CODE or --request FILE"
  "install|--product=>--product needs a value"
  "install|--product|A|--request|r.xml=>--request and --product exclude each other"
  "install|--product|A|--expect|many=>--expect takes a number"
  "uninstall=>uninstall needs DATA or --product CODE"
  "query=>query needs a name"
  "query|getAvailableUpdates=>query getAvailableUpdates needs DATA or --product CODE"
  "retry|later=>retry: unexpected word \"later\""
  "cancel|--now=>cancel: unknown option --now"
  "wait=>\"wait\" is a step of a script"
  "log|--level|LOUD=>--level takes TRACE, DEBUG, INFO, WARN, ERROR, FATAL or a number"
  "log|--tail|-3=>--tail takes a count"
  "--timeout|soon|where=>--timeout takes seconds"
  "--library=>--library needs a value"
  "run=>run needs a script")
foreach(case IN LISTS cases)
  string(FIND "${case}" "=>" split)
  string(SUBSTRING "${case}" 0 ${split} joined)
  math(EXPR from "${split} + 2")
  string(SUBSTRING "${case}" ${from} -1 message)
  string(REPLACE "|" ";" arguments "${joined}")
  run_host(output code ${arguments})
  expect("[${joined}] exits with 2, not ${code}:\n${output}" code EQUAL 2)
  expect_contains("${output}" "wqim-host: " "[${joined}]")
  expect_contains("${output}" "${message}" "[${joined}]")
  expect_contains("${output}" "usage: wqim-host" "[${joined}]")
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
