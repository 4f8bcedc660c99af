#pragma once

#include <atomic>

namespace hoistwarden::platform {

// How tests act inside the helper in-process: a process-wide slot per seam interface `Seam`. Production
// installs nothing, so the code that asks for a seam finds none and takes its production path; a test
// installs its own implementation for a scope (ScopedTestSeam).
template <typename Seam>
class TestSeam {
 public:
  // The installed seam, or null.
  static Seam* Installed() noexcept { return slot_.load(); }
  // Installs `seam` (null removes it) and returns the one installed before, or null.
  static Seam* Install(Seam* seam) noexcept { return slot_.exchange(seam); }

 private:
  static inline std::atomic<Seam*> slot_{nullptr};
};

// Installs `seam` while it lives, then puts back the one installed before.
template <typename Seam>
class ScopedTestSeam {
 public:
  explicit ScopedTestSeam(Seam& seam) noexcept : previous_(TestSeam<Seam>::Install(&seam)) {}
  ScopedTestSeam(const ScopedTestSeam&) = delete;
  ScopedTestSeam& operator=(const ScopedTestSeam&) = delete;
  ~ScopedTestSeam() { TestSeam<Seam>::Install(previous_); }

 private:
  Seam* previous_;
};

}  // namespace hoistwarden::platform
