// What each command does, as the command table calls it: the status the
// tool ends with now, or nothing to go on.
#pragma once
#include <optional>

#include "Arguments.h"

namespace wqimhost {

class Runner;
using StepResult = std::optional<int>;

// The workflow's steps (WorkflowSteps.cpp).
StepResult performStart(Runner& runner, const Step& step);
StepResult performRequest(Runner& runner, const Step& step);  // install, update
StepResult performAction(Runner& runner, const Step& step);   // uninstall, launch, check-update
StepResult performControl(Runner& runner, const Step& step);  // retry, cancel
StepResult performQuery(Runner& runner, const Step& step);
StepResult performWait(Runner& runner, const Step& step);
StepResult performSleep(Runner& runner, const Step& step);
StepResult performEnd(Runner& runner, const Step& step);

// The script's own (ScriptSteps.cpp).
StepResult performEcho(Runner& runner, const Step& step);
StepResult performDefaults(Runner& runner, const Step& step);

// What the library left on the machine (FileSteps.cpp).
StepResult performLog(Runner& runner, const Step& step);
StepResult performSummary(Runner& runner, const Step& step);
StepResult performWhere(Runner& runner, const Step& step);

// The report of a log (ReportStep.cpp).
StepResult performReport(Runner& runner, const Step& step);

// The archive a customer sends (CollectStep.cpp).
StepResult performCollect(Runner& runner, const Step& step);

// The library and the backend as files (LibrarySteps.cpp).
StepResult performCheckBackend(Runner& runner, const Step& step);
StepResult performVersion(Runner& runner, const Step& step);

} // namespace wqimhost
