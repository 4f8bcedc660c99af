#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// A small JSON value with a reader and a writer, for the engine's exported files and JSON texts.
// Numbers keep their text, so a 32-bit real written in its shortest form reads back bit for bit.
namespace lumen::json {

class Value;
using Array = std::vector<Value>;
// Members in the order they were written.
using Object = std::vector<std::pair<std::string, Value>>;

struct Number {
  std::string text;
};

// A text that is not JSON, or a value that lacks what the reader expects.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why a string holding U+0000 is refused.
inline constexpr std::string_view kNulInText = "text may not hold the character U+0000";

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t /*null*/) {}                        // NOLINT(google-explicit-constructor)
  Value(bool value) : data_(value) {}                      // NOLINT(google-explicit-constructor)
  Value(std::string value) : data_(std::move(value)) {}    // NOLINT(google-explicit-constructor)
  Value(const char* value) : data_(std::string(value)) {}  // NOLINT(google-explicit-constructor)
  Value(Number value) : data_(std::move(value)) {}         // NOLINT(google-explicit-constructor)
  Value(Array value)
      : data_(std::make_shared<Array>(std::move(value))) {}  // NOLINT(google-explicit-constructor)
  Value(Object value)
      : data_(std::make_shared<Object>(std::move(value))) {}  // NOLINT(google-explicit-constructor)

  static Value integer(std::int64_t value);
  // The shortest text that reads back as the same 32-bit real.
  static Value real32(float value);

  bool isNull() const { return std::holds_alternative<std::monostate>(data_); }

  // Each accessor fails with an Error naming `what` when the value is of another kind.
  bool asBool(std::string_view what) const;
  const std::string& asString(std::string_view what) const;
  std::int64_t asInteger(std::string_view what) const;
  float asReal32(std::string_view what) const;
  const Array& asArray(std::string_view what) const;
  const Object& asObject(std::string_view what) const;

  // The member of an object; an Error when it is missing.
  const Value& member(std::string_view key) const;
  // The member, or null when it is missing.
  const Value* find(std::string_view key) const;

  const auto& data() const { return data_; }

 private:
  std::variant<std::monostate, bool, Number, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>>
      data_;
};

Value parse(std::string_view text);
// Indented with two blanks when `pretty`, else on one line.
std::string write(const Value& value, bool pretty);

// An exported file: one object naming its format and version beside its body under `key`.
struct FileForm {
  const char* format;
  std::int64_t version;
  const char* key;
};
// The file's text, indented and ending in a line break.
std::string writeFile(const FileForm& form, Value body);
// The body of the file's text; an Error when the text names another format or version.
Value readFile(const FileForm& form, std::string_view text);

}  // namespace lumen::json
