#pragma once
// Enumerations without data, described once by their JSON names in declaration order:
//
//   template <> struct EnumNames<ThemeMode> {
//     static constexpr std::string_view type_name = "ThemeMode";
//     static constexpr std::array<std::string_view, 3> names{"system", "light", "dark"};
//   };
//
// A value is written as its name. It is read from its name as a string, or from an object
// whose only key is the name and whose value is null. An enumeration may name a `fallback`
// value that every unknown name reads as.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/codec.hpp"

namespace quorvantel::json {

template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::names;
  EnumNames<E>::type_name;
};

template <class E>
concept EnumWithFallback = NamedEnum<E> && requires { EnumNames<E>::fallback; };

template <NamedEnum E>
constexpr std::string_view enum_name(E e) {
  const auto i = static_cast<std::size_t>(e);
  return i < EnumNames<E>::names.size() ? EnumNames<E>::names[i] : std::string_view{};
}

// The refusal of a name that is none of `names` (enumerations and variant tags alike).
inline std::unexpected<ReadError> unknown_name(std::string_view text, std::span<const std::string_view> names) {
  std::string msg = "unknown variant ";
  append_string(msg, text);
  msg += ", expected one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) msg += ", ";
    msg += '`';
    msg += names[i];
    msg += '`';
  }
  return fail(std::move(msg));
}

// Exact, case-sensitive match of the whole text.
template <NamedEnum E>
Result<E> enum_from_name(std::string_view text) {
  const auto& names = EnumNames<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  if constexpr (EnumWithFallback<E>) {
    return EnumNames<E>::fallback;
  } else {
    return unknown_name(text, names);
  }
}

template <NamedEnum E>
struct Codec<E> {
  static constexpr std::string_view expected = "a string or an object with a single key";
  static Result<E> read(const Value& v) {
    if (v.is_string()) return enum_from_name<E>(v.get_ref<const std::string&>());
    if (v.is_object()) {
      if (v.size() != 1)
        return fail("invalid type: object with " + std::to_string(v.size()) +
                    " keys, expected an enumeration as an object with a single key");
      const auto it = v.begin();
      auto e = enum_from_name<E>(it.key());
      if (!e) return e;
      if (!it.value().is_null()) return type_error(it.value(), "null (a variant without data)");
      return e;
    }
    return type_error(v, expected);
  }
  static void write(std::string& out, E e) { append_string(out, enum_name(e)); }
  static Value value(E e) { return std::string(enum_name(e)); }
};

// Writes `"key":"name"`.
template <NamedEnum E>
void write_json_field(std::string& out, std::string_view key, E e) {
  append_string(out, key);
  out += ':';
  Codec<E>::write(out, e);
}

}  // namespace quorvantel::json
