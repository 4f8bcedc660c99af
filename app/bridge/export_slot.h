#pragma once

#include <cstring>
#include <utility>

#include "bridge/external_library.h"

namespace glowmere::engine {

// An argument passes as a parameter of an export when it converts without narrowing: a 64-bit
// integer never reaches a 32-bit parameter, a double never a float, a record pointer never another
// record's.
template <typename Argument, typename Parameter>
concept PassesAs = requires(Argument&& argument) {
  Parameter{std::forward<Argument>(argument)};
};

template <typename Signature>
class ExportSlot;

// One export of the engine library, typed by the C signature the export table gives it: the slot
// for its address, empty until the first call looks the symbol up, and the call through it. A
// missing symbol fails that call (LibraryError) and is looked up again at the next one.
template <typename Result, typename... Parameters>
class ExportSlot<Result(Parameters...)> {
 public:
  using Pointer = Result (*)(Parameters...);
  using Return = Result;

  ExportSlot(const ExternalLibrary* library, const char* symbol) : library_(library), symbol_(symbol) {}

  Pointer resolve() {
    if (function_ == nullptr) {
      void* address = library_->lookup(symbol_);
      std::memcpy(&function_, &address, sizeof(function_));
    }
    return function_;
  }

  template <typename... Arguments>
  requires(sizeof...(Arguments) == sizeof...(Parameters) && (PassesAs<Arguments, Parameters> && ...)) Result
  operator()(Arguments&&... arguments) {
    return resolve()(Parameters{std::forward<Arguments>(arguments)}...);
  }

 private:
  const ExternalLibrary* library_;
  const char* symbol_;
  Pointer function_ = nullptr;
};

}  // namespace glowmere::engine
