/*
 * Runs an effect's JavaScript in a Duktape heap of its own and turns what it returns into light
 * colours. start prepares the heap, sets the inputs, runs the guarded source once and keeps its
 * render function in the heap stash; each later render call refreshes the signal object and calls
 * that function once per light. A thread-local deadline connects the running script with its
 * budget, so the script must run on the thread that opened the DeadlineScope. The value stack is
 * left empty between calls, which the stack indices used here depend on.
 */
#include "engine/js_effect_runner.h"

#include <duktape.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "engine/effect_messages.h"
#include "engine/loop_guard.h"

namespace lumen {

// Every call into the script engine that can fail runs inside duk_safe_call or duk_pcall: a
// failure there unwinds by longjmp, so the code it can unwind holds only trivially destructible
// values.
namespace {

constexpr const char* kRender = "render";
constexpr const char* kSignal = "signal";
constexpr const char* kBudgetSpent = "frame budget spent";
// How often the clock is read: every so many loop turns or function calls of the script, and
// every so many lights.
constexpr std::uint32_t kTicksPerClockRead = 256;
constexpr std::uint32_t kLightsPerClockRead = 8;

// Processor time of the calling thread, so time spent waiting for a core does not count against a
// script. Readings from different threads cannot be compared.
std::int64_t threadCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The processor time a frame may still take on this thread.
struct FrameDeadline {
  std::int64_t end = 0;
  std::uint32_t ticks = 0;
  bool spent = false;

  // Once spent, the flag stays set without another clock read, so a script that catches the budget
  // error meets it again at its next check.
  bool passed() {
    spent = spent || threadCpuNanoseconds() >= end;
    return spent;
  }
  // The first 255 ticks only count; the 256th reads the clock. A spent deadline answers at once,
  // whatever the count.
  bool tick() { return spent || (++ticks % kTicksPerClockRead == 0 && passed()); }
};

// The deadline of the script running on this thread, read by the budget check the guarded script
// calls.
thread_local FrameDeadline* activeDeadline = nullptr;

// Starts the budget and publishes the deadline for the length of a block. The deadline is a local
// of the caller, so the pointer must be cleared before that local goes away. Scopes do not nest:
// leaving an inner one would clear the pointer instead of restoring the outer one.
class DeadlineScope {
 public:
  DeadlineScope(FrameDeadline& deadline, std::chrono::nanoseconds budget) {
    deadline.end = threadCpuNanoseconds() + budget.count();
    activeDeadline = &deadline;
  }
  ~DeadlineScope() { activeDeadline = nullptr; }
  DeadlineScope(const DeadlineScope&) = delete;
  DeadlineScope& operator=(const DeadlineScope&) = delete;
};

duk_ret_t budgetCheck(duk_context* context) {
  FrameDeadline* deadline = activeDeadline;
  // With no active deadline the check passes, so guarded code that runs outside a scope is not
  // limited.
  if (deadline != nullptr && deadline->tick()) {
    // This is an ordinary script error that a script can catch, which is why callers look at the
    // deadline's spent flag and not at the message.
    return duk_error(context, DUK_ERR_RANGE_ERROR, "%s", kBudgetSpent);
  }
  duk_push_true(context);
  return 1;
}

// Runs `body` (taking the context, answering the count of values it returns) in a protected call.
template <typename Body>
duk_int_t protectedRun(duk_context* context, Body& body, duk_idx_t arguments, duk_idx_t results) {
  // A lambda without captures converts to the plain function pointer Duktape needs, and the body
  // travels as the user data. Afterwards the arguments are gone and exactly `results` values are
  // on the stack, padded with undefined if the body returned fewer.
  return duk_safe_call(
      context,
      [](duk_context* inner, void* udata) -> duk_ret_t { return (*static_cast<Body*>(udata))(inner); }, &body,
      arguments, results);
}

struct HeapDeleter {
  void operator()(duk_context* context) const { duk_destroy_heap(context); }
};
using Heap = std::unique_ptr<duk_context, HeapDeleter>;

Heap newHeap() {
  Heap heap(duk_create_heap_default());
  if (!heap) {
    throw std::bad_alloc();
  }
  return heap;
}

// The failure the value on top of the stack describes (taking it off): its text, and its line
// when it carries one.
RunFailure describeThrown(duk_context* context, EffectErrorKind kind) {
  // NaN stands for no line and fails the finite check below.
  double line = std::numeric_limits<double>::quiet_NaN();
  auto read = [&line](duk_context* inner) -> duk_ret_t {
    // duk_safe_call opens no new stack frame, so index 0 is the bottom of the caller's stack. The
    // thrown value must therefore be the only one there.
    if (duk_is_object(inner, 0)) {
      // Reading the property and converting to text can run script code, such as a getter, that
      // throws again; hence the protected call around both.
      duk_get_prop_string(inner, 0, "lineNumber");
      line = duk_get_number_default(inner, -1, line);
      duk_pop(inner);
    }
    duk_safe_to_string(inner, 0);
    duk_dup(inner, 0);
    return 1;
  };
  RunFailure failure{kind, {}, {}};
  if (protectedRun(context, read, 1, 1) == DUK_EXEC_SUCCESS) {
    duk_size_t length = 0;
    const char* text = duk_get_lstring(context, -1, &length);
    failure.message.assign(text != nullptr ? text : "", length);
  } else {
    failure.message = std::string(messages::kScriptEngineFailed);
  }
  duk_pop(context);
  // The range is checked before the cast, because converting a double that does not fit an int32
  // is undefined.
  if (std::isfinite(line) && line >= 1 && line <= std::numeric_limits<std::int32_t>::max()) {
    failure.lineNumbers.push_back(static_cast<std::int32_t>(line));
  }
  return failure;
}

RunFailure engineFailure() {
  return RunFailure{EffectErrorKind::internalError, std::string(messages::kScriptEngineFailed), {}};
}

void pushColor(duk_context* context, const LightColor& color) {
  duk_push_array(context);
  duk_push_number(context, color.r);
  // Index -2 is the array, as the number just pushed lies on top of it.
  duk_put_prop_index(context, -2, 0);
  duk_push_number(context, color.g);
  duk_put_prop_index(context, -2, 1);
  duk_push_number(context, color.b);
  duk_put_prop_index(context, -2, 2);
}

void pushParameterValue(duk_context* context, const EffectParameter& parameter,
                        const EffectColorScheme& scheme) {
  if (const auto* color = std::get_if<ColorParameter>(&parameter)) {
    pushColor(context, lightColorOf(resolve(scheme, color->value)));
  } else if (const auto* palette = std::get_if<PaletteParameter>(&parameter)) {
    duk_push_array(context);
    for (std::size_t i = 0; i < palette->colors.size(); ++i) {
      pushColor(context, lightColorOf(resolve(scheme, palette->colors[i])));
      duk_put_prop_index(context, -2, static_cast<duk_uarridx_t>(i));
    }
  } else if (const auto* real = std::get_if<FloatParameter>(&parameter)) {
    duk_push_number(context, real->value);
  } else if (const auto* integer = std::get_if<IntegerParameter>(&parameter)) {
    duk_push_int(context, integer->value);
  } else {
    // Whatever no branch above took is treated as a boolean, and std::get throws for another
    // alternative, so a new parameter type needs its own branch.
    duk_push_boolean(context, std::get<BooleanParameter>(parameter).value ? 1 : 0);
  }
}

// A returned channel as the light shows it: from 0 to 1, and 0 when it is not a number.
double unitChannel(double value) {
  // NaN has to be tested first, since clamp compares false on both sides and would pass it
  // through. A channel of 1.7 becomes 1, and -0.2 becomes 0.
  return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

void putNumber(duk_context* context, const char* name, double value) {
  duk_push_number(context, value);
  duk_put_prop_string(context, -2, name);
}

// What a protected frame body reports besides its returned value.
enum class FrameOutcome { kRendered, kThrew, kBadResult, kSpent };

}  // namespace

std::variant<std::unique_ptr<JsEffectRunner>, RunFailure> JsEffectRunner::start(
    std::string_view source, const std::vector<EffectParameter>& parameters, const EffectColorScheme& scheme,
    std::chrono::nanoseconds budget) {
  Heap heap = newHeap();
  duk_context* context = heap.get();
  auto prepare = [](duk_context* inner) -> duk_ret_t {
    duk_push_c_function(inner, budgetCheck, 0);
    duk_put_global_string(inner, kBudgetCheck);
    duk_push_heap_stash(inner);
    duk_push_object(inner);
    // The same object goes to the global and to the stash, so render can update it in place even
    // after the script has assigned something else to the global name.
    duk_dup_top(inner);
    duk_put_global_string(inner, kSignal);
    duk_put_prop_string(inner, -2, kSignal);
    return 0;
  };
  if (protectedRun(context, prepare, 0, 0) != DUK_EXEC_SUCCESS) {
    return engineFailure();
  }
  // The runner now owns the heap, and `context` stays valid as long as the runner does. Each early
  // return below destroys both.
  std::unique_ptr<JsEffectRunner> runner(new JsEffectRunner(heap.release(), budget));
  // Set before the source runs, so that its top level can already read params and scheme.
  runner->setInputs(parameters, scheme);
  if (runner->broken_) {
    return engineFailure();
  }

  const std::string guarded = guardLoops(source);
  if (duk_pcompile_lstring(context, 0, guarded.data(), guarded.size()) != DUK_EXEC_SUCCESS) {
    return describeThrown(context, EffectErrorKind::compileError);
  }
  {
    FrameDeadline deadline;
    const DeadlineScope scope(deadline, budget);
    if (duk_pcall(context, 0) != DUK_EXEC_SUCCESS) {
      // The flag decides: a throw after the budget ran out counts as exceeded, whatever error the
      // script raised.
      if (deadline.spent) {
        duk_pop(context);
        return RunFailure{EffectErrorKind::runtimeExceeded, {}, {}};
      }
      return describeThrown(context, EffectErrorKind::runtimeError);
    }
  }
  // Drops the value of the top level, which nobody uses.
  duk_pop(context);

  bool defined = false;
  // Keeping the function in the stash fixes which one is called: a script that assigns a new
  // render while running does not change the frames.
  auto keepRender = [&defined](duk_context* inner) -> duk_ret_t {
    duk_push_heap_stash(inner);
    duk_get_global_string(inner, kRender);
    defined = duk_is_function(inner, -1) != 0;
    duk_put_prop_string(inner, -2, kRender);
    return 0;
  };
  if (protectedRun(context, keepRender, 0, 0) != DUK_EXEC_SUCCESS) {
    return describeThrown(context, EffectErrorKind::runtimeError);
  }
  if (!defined) {
    return RunFailure{
        EffectErrorKind::compileError, messages::missingEntryFunction(EffectRuntime::javascript), {}};
  }
  return runner;
}

std::optional<CompileProblem> JsEffectRunner::syntaxProblem(std::string_view source) {
  const Heap heap = newHeap();
  // Compiles the unguarded source in a throwaway heap and never runs it, so this needs no budget.
  if (duk_pcompile_lstring(heap.get(), 0, source.data(), source.size()) == DUK_EXEC_SUCCESS) {
    return std::nullopt;
  }
  RunFailure failure = describeThrown(heap.get(), EffectErrorKind::compileError);
  return CompileProblem{std::move(failure.message), std::move(failure.lineNumbers)};
}

JsEffectRunner::~JsEffectRunner() {
  duk_destroy_heap(context_);
}

// Builds new params and scheme objects and puts them in place of the old globals, so a parameter
// that is no longer passed disappears. A script that kept the old object in a variable of its own
// goes on seeing the old values.
void JsEffectRunner::setInputs(const std::vector<EffectParameter>& parameters,
                               const EffectColorScheme& scheme) {
  auto put = [&parameters, &scheme](duk_context* inner) -> duk_ret_t {
    duk_push_object(inner);
    for (const EffectParameter& parameter : parameters) {
      pushParameterValue(inner, parameter, scheme);
      duk_put_prop_string(inner, -2, parameterName(parameter).c_str());
    }
    duk_put_global_string(inner, "params");
    duk_push_object(inner);
    for (std::int32_t role = 0; role < kColorRoleCount; ++role) {
      pushColor(inner, lightColorOf(roleColor(scheme, static_cast<ColorRole>(role))));
      duk_put_prop_string(inner, -2, kColorRoleNames.at(static_cast<std::size_t>(role)));
    }
    duk_put_global_string(inner, "scheme");
    return 0;
  };
  if (protectedRun(context_, put, 0, 0) != DUK_EXEC_SUCCESS) {
    // Nothing resets this flag, so the runner has to be replaced after such a failure.
    broken_ = true;
  }
}

std::optional<RunFailure> JsEffectRunner::render(const FrameInput& input, std::vector<LightColor>& colors) {
  if (broken_) {
    return engineFailure();
  }
  // The vector gets its size before the protected call, so the frame body only writes through a
  // raw pointer and has nothing to allocate or destroy if it is unwound. After a failure the
  // lights already rendered keep their colours and the others hold the default.
  colors.assign(input.lightCount, LightColor{});
  LightColor* out = colors.data();
  FrameOutcome outcome = FrameOutcome::kRendered;
  FrameDeadline deadline;
  const DeadlineScope scope(deadline, budget_);
  auto frame = [&input, out, &outcome, &deadline](duk_context* inner) -> duk_ret_t {
    duk_push_heap_stash(inner);
    duk_get_prop_string(inner, -1, kSignal);
    putNumber(inner, "beat", input.signal.beat);
    putNumber(inner, "downbeat", input.signal.downbeat);
    putNumber(inner, "high", input.signal.instant.high);
    putNumber(inner, "midHigh", input.signal.instant.midHigh);
    putNumber(inner, "midLow", input.signal.instant.midLow);
    putNumber(inner, "low", input.signal.instant.low);
    duk_pop(inner);
    duk_get_prop_string(inner, -1, kRender);
    for (std::uint32_t light = 0; light < input.lightCount; ++light) {
      // The call consumes the function and its arguments, so a copy is called and the original
      // stays for the next light.
      duk_dup_top(inner);
      duk_push_uint(inner, light);
      duk_push_uint(inner, input.lightCount);
      duk_push_number(inner, input.time);
      // The inner protected call catches the script's error here, so the outcome can be recorded
      // and the error handed out as this body's single result.
      if (duk_pcall(inner, 3) != DUK_EXEC_SUCCESS) {
        outcome = deadline.spent ? FrameOutcome::kSpent : FrameOutcome::kThrew;
        return 1;
      }
      // An array is not demanded; any object with elements 0 to 2 will do. A missing or
      // non-numeric channel reads as 0, so [0.5] gives 0.5, 0, 0.
      if (!duk_is_object(inner, -1)) {
        outcome = FrameOutcome::kBadResult;
        return 0;
      }
      double channels[3] = {0, 0, 0};
      for (duk_uarridx_t channel = 0; channel < 3; ++channel) {
        duk_get_prop_index(inner, -1, channel);
        channels[channel] = unitChannel(duk_get_number_default(inner, -1, 0.0));
        duk_pop(inner);
      }
      duk_pop(inner);
      out[light] = LightColor{channels[0], channels[1], channels[2]};
      // With 20 lights the clock is read after lights 7 and 15, and once more after the loop, so a
      // script too short to reach the tick limit is still measured.
      if (light % kLightsPerClockRead == kLightsPerClockRead - 1 && deadline.passed()) {
        outcome = FrameOutcome::kSpent;
        return 0;
      }
    }
    // A frame that finishes all its lights too late still fails.
    if (deadline.passed()) {
      outcome = FrameOutcome::kSpent;
    }
    return 0;
  };
  // One result is asked for, so one value lies on the stack whatever happened: the error after a
  // throw, otherwise undefined. Each path below takes it off, or the next frame would start on a
  // stack that is not empty.
  if (protectedRun(context_, frame, 0, 1) != DUK_EXEC_SUCCESS) {
    return describeThrown(context_, EffectErrorKind::runtimeError);
  }
  switch (outcome) {
    case FrameOutcome::kThrew:
      return describeThrown(context_, EffectErrorKind::runtimeError);
    case FrameOutcome::kBadResult:
      duk_pop(context_);
      return RunFailure{EffectErrorKind::runtimeError, std::string(messages::kBadRenderResult), {}};
    case FrameOutcome::kSpent:
      duk_pop(context_);
      return RunFailure{EffectErrorKind::runtimeExceeded, {}, {}};
    case FrameOutcome::kRendered:
      break;
  }
  duk_pop(context_);
  return std::nullopt;
}

}  // namespace lumen
