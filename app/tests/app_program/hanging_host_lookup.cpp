// Preloaded into the application by its exit tests: a resolver that never answers for one name. A
// lookup of kHangingHost first creates the file that HANGING_LOOKUP_STARTED names, then sleeps far
// longer than any test waits (or the seconds HANGING_LOOKUP_SECONDS gives, for a measurement by
// hand), then fails; every other name goes on to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kHangingHost = "lookup-hangs.invalid";
constexpr unsigned kHangSeconds = 600;

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
  if (node == nullptr || std::strcmp(node, kHangingHost) != 0) {
    static const auto next = reinterpret_cast<GetAddrInfo>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, result);
  }
  if (const char* started = std::getenv("HANGING_LOOKUP_STARTED")) {
    const int file = ::open(started, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (file >= 0) ::close(file);
  }
  const char* seconds = std::getenv("HANGING_LOOKUP_SECONDS");
  for (unsigned left = seconds != nullptr ? std::strtoul(seconds, nullptr, 10) : kHangSeconds; left > 0;) {
    left = ::sleep(left);
  }
  return EAI_AGAIN;
}
