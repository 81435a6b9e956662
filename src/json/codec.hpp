#pragma once
// How every value type becomes JSON and comes back. Each type has a Codec with three
// operations: read (from a parsed value), write (compact text form, declaration order) and
// value (the stored form, sorted keys, 32-bit floats widened). Records describe their fields
// once (record.hpp) and enumerations their names once (enum.hpp); everything else is derived.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/error.hpp"
#include "json/text.hpp"
#include "json/value.hpp"

namespace quorvantel::json {

template <class T>
struct Codec;

inline std::unexpected<ReadError> type_error(const Value& got, std::string_view expected) {
  return fail("invalid type: " + describe(got) + ", expected " + std::string(expected));
}

template <>
struct Codec<bool> {
  static constexpr std::string_view expected = "a boolean";
  static Result<bool> read(const Value& v) {
    if (!v.is_boolean()) return type_error(v, expected);
    return v.get<bool>();
  }
  static void write(std::string& out, bool v) { append_bool(out, v); }
  static Value value(bool v) { return v; }
};

template <>
struct Codec<std::string> {
  static constexpr std::string_view expected = "a string";
  static Result<std::string> read(const Value& v) {
    if (!v.is_string()) return type_error(v, expected);
    return v.get<std::string>();
  }
  static void write(std::string& out, const std::string& v) { append_string(out, v); }
  static Value value(const std::string& v) { return v; }
};

template <class I>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
  else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
  else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
  else return "i64";
}

// Integers only as written without fraction or exponent, and only within the width.
template <class I>
  requires(std::integral<I> && !std::same_as<I, bool> && !std::same_as<I, char>)
struct Codec<I> {
  static constexpr std::string_view expected = integer_name<I>();
  static Result<I> read(const Value& v) {
    if (v.is_number_unsigned()) {
      const auto x = v.get<std::uint64_t>();
      if (x > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return out_of_range(v);
      return static_cast<I>(x);
    }
    if (v.is_number_integer()) {
      const auto x = v.get<std::int64_t>();
      if constexpr (std::is_unsigned_v<I>) {
        if (x < 0 || static_cast<std::uint64_t>(x) > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
          return out_of_range(v);
      } else {
        if (x < std::numeric_limits<I>::min() || x > std::numeric_limits<I>::max()) return out_of_range(v);
      }
      return static_cast<I>(x);
    }
    return type_error(v, expected);
  }
  static void write(std::string& out, I v) {
    if constexpr (std::is_unsigned_v<I>) append_u64(out, v);
    else append_i64(out, v);
  }
  static Value value(I v) {
    if constexpr (std::is_unsigned_v<I>) return static_cast<std::uint64_t>(v);
    else return static_cast<std::int64_t>(v);
  }

 private:
  static std::unexpected<ReadError> out_of_range(const Value& v) {
    return fail("invalid value: " + describe(v) + ", expected " + std::string(expected));
  }
};

// Floats from any number. A number the width cannot hold is refused rather than turned
// into infinity, which could only be stored as null and would spoil the stored tree.
template <std::floating_point F>
struct Codec<F> {
  static constexpr std::string_view expected = std::is_same_v<F, float> ? "f32" : "f64";
  static Result<F> read(const Value& v) {
    if (!v.is_number()) return type_error(v, expected);
    const double d = v.get<double>();
    if (!std::isfinite(d)) return fail("number out of range, expected " + std::string(expected));
    if constexpr (std::is_same_v<F, float>) {
      // At or beyond the midpoint above the largest float the nearest float is infinity.
      if (d >= 0x1.ffffffp127 || d <= -0x1.ffffffp127)
        return fail("number " + dump(v) + " out of range, expected f32");
      return static_cast<float>(d);
    } else {
      return d;
    }
  }
  static void write(std::string& out, F v) {
    if constexpr (std::is_same_v<F, float>) append_f32(out, v);
    else append_f64(out, v);
  }
  static Value value(F v) {
    if (!std::isfinite(v)) return nullptr;
    return static_cast<double>(v);
  }
};

template <class T>
struct Codec<std::optional<T>> {
  static constexpr std::string_view expected = Codec<T>::expected;
  static Result<std::optional<T>> read(const Value& v) {
    if (v.is_null()) return std::optional<T>{};
    auto r = Codec<T>::read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<T>(std::move(*r));
  }
  static void write(std::string& out, const std::optional<T>& v) {
    if (v) Codec<T>::write(out, *v);
    else append_null(out);
  }
  static Value value(const std::optional<T>& v) { return v ? Codec<T>::value(*v) : Value(nullptr); }
};

// Lists: one element that fails refuses the whole list.
template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view expected = "a sequence";
  static Result<std::vector<T>> read(const Value& v) {
    if (!v.is_array()) return type_error(v, expected);
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      auto r = Codec<T>::read(v[i]);
      if (!r) return std::unexpected(std::move(r.error()).under_index(i));
      out.push_back(std::move(*r));
    }
    return out;
  }
  static void write(std::string& out, const std::vector<T>& v) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ',';
      Codec<T>::write(out, v[i]);
    }
    out += ']';
  }
  static Value value(const std::vector<T>& v) {
    Value arr = Value::array();
    for (const auto& e : v) arr.push_back(Codec<T>::value(e));
    return arr;
  }
};

// Any JSON value, kept as it is (the `data` of a stored envelope).
template <>
struct Codec<Value> {
  static constexpr std::string_view expected = "any value";
  static Result<Value> read(const Value& v) { return v; }
  static void write(std::string& out, const Value& v) { out += dump(v); }
  static Value value(const Value& v) { return v; }
};

// The three forms, for any type with a Codec.
template <class T>
std::string to_json(const T& v) {
  std::string out;
  Codec<T>::write(out, v);
  return out;
}

template <class T>
Value to_json_value(const T& v) {
  return Codec<T>::value(v);
}

template <class T>
Result<T> from_json_value(const Value& v) {
  return Codec<T>::read(v);
}

// A list of records from a JSON array; the first element that fails is the error.
template <class T>
Result<std::vector<T>> list_from_json_array(const Value& v) {
  return Codec<std::vector<T>>::read(v);
}

// Parses text, then reads it.
template <class T>
Result<T> from_json_text(std::string_view text) {
  auto v = parse(text);
  if (!v) return std::unexpected(std::move(v.error()));
  return Codec<T>::read(*v);
}

}  // namespace quorvantel::json
