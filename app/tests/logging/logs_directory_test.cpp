/*
 * Checks which environment variable decides the log folder: LOCALAPPDATA, then XDG_STATE_HOME,
 * then HOME, and last the fallback folder given as second argument. An empty variable counts as
 * unset.
 */
#include "logging/logs_directory.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace glowmere::logging {
namespace {

struct DirectoryCase {
  const char* name;
  std::vector<std::pair<QString, QString>> variables;
  QString expected;
};

TEST(LogsDirectory, TakesTheFirstVariableThatIsSetAndNotEmpty) {
  const DirectoryCase cases[] = {
      {"local application data first",
       {{"LOCALAPPDATA", "/l"}, {"XDG_STATE_HOME", "/x"}, {"HOME", "/h"}},
       "/l/Brightfold Inc/Glowmere/logs"},
      {"empty LOCALAPPDATA ignored",
       {{"LOCALAPPDATA", ""}, {"XDG_STATE_HOME", "/x"}, {"HOME", "/h"}},
       "/x/Glowmere/logs"},
      {"home", {{"XDG_STATE_HOME", ""}, {"HOME", "/h"}}, "/h/.local/state/Glowmere/logs"},
      {"all empty", {{"LOCALAPPDATA", ""}, {"XDG_STATE_HOME", ""}, {"HOME", ""}}, "/t/Glowmere/logs"},
      {"none set", {}, "/t/Glowmere/logs"},
  };
  for (const DirectoryCase& row : cases) {
    SCOPED_TRACE(row.name);
    // Starts empty, not as a copy of the process's environment, so variables set on the machine
    // that runs the test cannot change the result.
    QProcessEnvironment environment;
    for (const auto& [name, value] : row.variables) {
      environment.insert(name, value);
    }
    EXPECT_EQ(logsDirectory(environment, "/t"), row.expected);
  }
}

}  // namespace
}  // namespace glowmere::logging
