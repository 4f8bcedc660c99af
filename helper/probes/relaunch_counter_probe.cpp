// A test-build program that recovery tests install as the application: every start appends one line,
// "launched", to "relaunch.count" two folders above its working folder (the installed directory's
// parent when it runs from "<installed>/bin"), so a test counts how often the application was started.

#include <fcntl.h>
#include <unistd.h>

int main() {
  const int count = ::open("../../relaunch.count", O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (count < 0) {
    return 1;
  }
  constexpr char kLine[] = "launched\n";
  const bool written = ::write(count, kLine, sizeof kLine - 1) == static_cast<ssize_t>(sizeof kLine - 1);
  return ::close(count) == 0 && written ? 0 : 1;
}
