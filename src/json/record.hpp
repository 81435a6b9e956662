#pragma once
// Records described once as a table of fields. A record type declares
//
//   static constexpr std::string_view json_name = "StashItem";
//   static constexpr auto json_fields() {
//     return std::tuple{json::req("id", &StashItem::id), json::opt("stagedAt", &StashItem::stagedAt)};
//   }
//
// and gets its text form (keys in declaration order, every key written), value form (sorted
// keys) and reader. Reading takes an object (keys exact, any order, unknown keys ignored) or
// an array of the values in declaration order. Presence of a field when reading:
//   req on a plain type       required in both forms;
//   req on a std::optional    may be absent from an object (none), must stand in an array;
//   opt                       may be absent from both (keeps the record's default), but an
//                             array may end early only after the last field that is not opt.
//   omit on a std::optional   read as req; when empty it is left out of both written forms.
// A present null is a type error unless the field's type is a std::optional.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/codec.hpp"

namespace quorvantel::json {

enum class Presence : unsigned char { required, defaulted, omitted };

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  Presence presence;
  using member_type = M;
};

template <class R, class M>
constexpr Field<R, M> req(std::string_view key, M R::*member) {
  return {key, member, Presence::required};
}

template <class R, class M>
constexpr Field<R, M> opt(std::string_view key, M R::*member) {
  return {key, member, Presence::defaulted};
}

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

template <class R, class M>
  requires is_optional_v<M>
constexpr Field<R, M> omit(std::string_view key, M R::*member) {
  return {key, member, Presence::omitted};
}

namespace detail {
// Whether a field is written: an omitted one only when it holds a value.
template <class R, class F>
bool field_written(const R& r, const F& f) {
  using M = typename F::member_type;
  if constexpr (is_optional_v<M>) {
    return f.presence != Presence::omitted || (r.*f.member).has_value();
  } else {
    return true;
  }
}
}  // namespace detail

template <class R>
concept Record = requires {
  R::json_fields();
  { R::json_name } -> std::convertible_to<std::string_view>;
};

namespace detail {

template <class R>
constexpr std::size_t field_count() {
  return std::tuple_size_v<decltype(R::json_fields())>;
}

// Elements an array needs: up to and including the last field that is not defaulted.
template <class R>
constexpr std::size_t array_min_length() {
  std::size_t min = 0, i = 0;
  std::apply([&](const auto&... f) { ((++i, min = f.presence == Presence::defaulted ? min : i), ...); },
             R::json_fields());
  return min;
}

}  // namespace detail

// Reads the record's fields from an object (unknown keys, such as a variant tag, are ignored).
template <Record R>
Result<R> read_record_object(const Value& obj, R out = R{}) {
  std::optional<ReadError> err;
  auto one = [&](const auto& f) {
    if (err) return;
    using M = typename std::decay_t<decltype(f)>::member_type;
    const auto it = obj.find(f.key);
    if (it == obj.end()) {
      if (f.presence == Presence::defaulted) return;
      if constexpr (is_optional_v<M>) {
        out.*f.member = M{};
      } else {
        err = ReadError{"missing field `" + std::string(f.key) + "`", {}};
      }
      return;
    }
    auto r = Codec<M>::read(*it);
    if (!r) {
      err = std::move(r.error()).under(f.key);
      return;
    }
    out.*f.member = std::move(*r);
  };
  std::apply([&](const auto&... f) { (one(f), ...); }, R::json_fields());
  if (err) return std::unexpected(std::move(*err));
  return out;
}

// Reads the record's fields from `count` values in declaration order.
template <Record R>
Result<R> read_record_elements(const Value* elems, std::size_t count, R out = R{}) {
  constexpr std::size_t total = detail::field_count<R>();
  constexpr std::size_t min = detail::array_min_length<R>();
  if (count < min || count > total) {
    std::string expected = min == total ? std::to_string(total) : std::to_string(min) + " to " + std::to_string(total);
    return fail("invalid length " + std::to_string(count) + ", expected struct " + std::string(R::json_name) +
                " with " + expected + " elements");
  }
  std::optional<ReadError> err;
  std::size_t i = 0;
  auto one = [&](const auto& f) {
    const std::size_t index = i++;
    if (err || index >= count) return;
    using M = typename std::decay_t<decltype(f)>::member_type;
    auto r = Codec<M>::read(elems[index]);
    if (!r) {
      err = std::move(r.error()).under(f.key);
      return;
    }
    out.*f.member = std::move(*r);
  };
  std::apply([&](const auto&... f) { (one(f), ...); }, R::json_fields());
  if (err) return std::unexpected(std::move(*err));
  return out;
}

template <Record R>
void write_record_fields(std::string& out, const R& r, bool& first) {
  auto one = [&](const auto& f) {
    if (!detail::field_written(r, f)) return;
    out += first ? "" : ",";
    first = false;
    append_string(out, f.key);
    out += ':';
    Codec<typename std::decay_t<decltype(f)>::member_type>::write(out, r.*f.member);
  };
  std::apply([&](const auto&... f) { (one(f), ...); }, R::json_fields());
}

template <Record R>
void insert_record_fields(Value& obj, const R& r) {
  auto one = [&](const auto& f) {
    if (!detail::field_written(r, f)) return;
    obj[std::string(f.key)] = Codec<typename std::decay_t<decltype(f)>::member_type>::value(r.*f.member);
  };
  std::apply([&](const auto&... f) { (one(f), ...); }, R::json_fields());
}

template <Record R>
struct Codec<R> {
  static constexpr std::string_view expected = R::json_name;
  static Result<R> read(const Value& v) {
    if (v.is_object()) return read_record_object<R>(v);
    if (v.is_array()) return read_record_elements<R>(v.empty() ? nullptr : &v[0], v.size());
    return type_error(v, "struct " + std::string(R::json_name));
  }
  static void write(std::string& out, const R& r) {
    out += '{';
    bool first = true;
    write_record_fields(out, r, first);
    out += '}';
  }
  static Value value(const R& r) {
    Value obj = Value::object();
    insert_record_fields(obj, r);
    return obj;
  }
};

}  // namespace quorvantel::json
