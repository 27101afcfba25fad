/*
 * Runs one child from start to end: the input is written and closed before any output is read,
 * then the status is collected.
 */
#include "child_process.h"

ChildOutcome RunChildToEnd(const ChildOptions& options, std::string_view input) {
  ChildProcess child(options);
  if (options.input == ChildOptions::Input::kPipe) {
    child.WriteInput(input);
    child.CloseInput();
  }
  ChildOutcome outcome;
  if (options.output == ChildOptions::Output::kPipe || options.output == ChildOptions::Output::kTerminal)
    outcome.output = child.ReadOutputToEnd();
  outcome.status = child.WaitForExit();
  return outcome;
}
