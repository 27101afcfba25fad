/*
 * Runs a child with its standard output on a pipe, reads until the pipe closes, then reaps it.
 * EnvironmentWithout yields a map that a caller can adjust and hand to RunProgram, which turns it
 * back into name=value strings. Failure to make the pipe or start the child throws.
 */
#include "run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

extern char** environ;

namespace engine_test {

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);

  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> texts;
  for (const auto& [name, value] : environment) texts.push_back(name + "=" + value);
  // Pointers are taken only once texts is complete, since its growth could move the strings.
  std::vector<char*> env;
  for (std::string& text : texts) env.push_back(text.data());
  env.push_back(nullptr);

  pid_t child = 0;
  // args[0] is used as a path, with no PATH search, so argv must not be empty.
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this copy of the write end stayed open, the read loop would never see the end.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  ProgramRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  // Waiting before draining could deadlock on a full pipe.
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

std::map<std::string, std::string> EnvironmentWithout(const std::vector<std::string>& names) {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    // Splits at the first equals sign: A=b=c gives A the value b=c.
    if (std::find(names.begin(), names.end(), name) == names.end()) environment[name] = text.substr(equals + 1);
  }
  return environment;
}

}  // namespace engine_test
