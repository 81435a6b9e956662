#pragma once
// Sum types tagged by one key, described once by their tags in alternative order:
//
//   template <> struct VariantTags<ReleaseOutcome> {
//     static constexpr std::string_view type_name = "ReleaseOutcome";
//     static constexpr std::string_view expected = "a ReleaseOutcome object";
//     static constexpr std::string_view tag_key = "kind";
//     static constexpr auto tags = std::to_array<std::string_view>({"released", "removedOnly", ...});
//   };
//
// Every alternative is a record (record.hpp). The text form writes the tag first, then the
// alternative's fields in declaration order; the value form holds the tag beside the fields.
// Reading takes an object whose tag key names the alternative and whose other keys are its
// fields. With `array_form = true` it also takes an array: the tag, then the alternative's
// fields in declaration order. The tag is a plain string only (unlike an enumeration's name,
// not a one-key object).
//
// The type is the std::variant itself, or a record-like wrapper that names its variant member
// with `static constexpr auto member = &Wrapper::target;` in its VariantTags.

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/enum.hpp"
#include "json/record.hpp"

namespace quorvantel::json {

template <class T>
struct VariantTags;

template <class T>
concept TaggedVariant = requires {
  VariantTags<T>::expected;
  VariantTags<T>::tag_key;
  VariantTags<T>::tags;
};

namespace detail {

template <class T>
constexpr bool variant_has_member() {
  return requires { VariantTags<T>::member; };
}

template <class T>
const auto& variant_of(const T& t) {
  if constexpr (variant_has_member<T>()) return t.*VariantTags<T>::member;
  else return t;
}

template <class T>
using variant_type_t = std::remove_cvref_t<decltype(variant_of(std::declval<const T&>()))>;

template <class T>
constexpr bool variant_array_form() {
  if constexpr (requires { VariantTags<T>::array_form; }) return VariantTags<T>::array_form;
  else return false;
}

}  // namespace detail

template <TaggedVariant T>
struct Codec<T> {
  using Tags = VariantTags<T>;
  using Variant = detail::variant_type_t<T>;
  static constexpr std::size_t count = std::variant_size_v<Variant>;
  static_assert(Tags::tags.size() == count, "one tag per alternative");

  static constexpr std::string_view expected = Tags::expected;

  static Result<T> read(const Value& v) {
    if (v.is_object()) {
      const auto it = v.find(Tags::tag_key);
      if (it == v.end()) return fail("missing field `" + std::string(Tags::tag_key) + "`");
      auto index = read_tag(*it);
      if (!index) return std::unexpected(std::move(index.error()));
      return read_alternative(*index, [&]<class Alt>() { return read_record_object<Alt>(v); });
    }
    if constexpr (detail::variant_array_form<T>()) {
      if (v.is_array()) {
        if (v.empty())
          return fail("invalid length 0, expected a " + std::string(Tags::type_name) + " tag followed by its fields");
        auto index = read_tag(v[0]);
        if (!index) return std::unexpected(std::move(index.error()));
        const Value* rest = v.size() > 1 ? &v[1] : nullptr;
        return read_alternative(*index, [&]<class Alt>() { return read_record_elements<Alt>(rest, v.size() - 1); });
      }
    }
    return type_error(v, expected);
  }

  static void write(std::string& out, const T& t) {
    const auto& var = detail::variant_of(t);
    std::visit(
        [&](const auto& alt) {
          out += '{';
          append_string(out, Tags::tag_key);
          out += ':';
          append_string(out, Tags::tags[var.index()]);
          bool first = false;
          write_record_fields(out, alt, first);
          out += '}';
        },
        var);
  }

  static Value value(const T& t) {
    const auto& var = detail::variant_of(t);
    return std::visit(
        [&](const auto& alt) {
          Value obj = Value::object();
          obj[std::string(Tags::tag_key)] = std::string(Tags::tags[var.index()]);
          insert_record_fields(obj, alt);
          return obj;
        },
        var);
  }

 private:
  static Result<std::size_t> read_tag(const Value& v) {
    if (!v.is_string()) return std::unexpected(type_error(v, "a string naming the variant").error().under(Tags::tag_key));
    const auto& text = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < count; ++i) {
      if (Tags::tags[i] == text) return i;
    }
    return std::unexpected(unknown_name(text, Tags::tags).error().under(Tags::tag_key));
  }

  static T wrap(Variant var) {
    if constexpr (detail::variant_has_member<T>()) {
      T out{};
      out.*Tags::member = std::move(var);
      return out;
    } else {
      return var;
    }
  }

  // Reads the alternative at `index` with `read_one.template operator()<Alt>()`.
  template <std::size_t I = 0, class F>
  static Result<T> read_alternative(std::size_t index, F&& read_one) {
    if constexpr (I == count) {
      return fail("unknown variant");  // not reached: the tag was matched above
    } else {
      using Alt = std::variant_alternative_t<I, Variant>;
      if (index != I) return read_alternative<I + 1>(index, std::forward<F>(read_one));
      auto r = read_one.template operator()<Alt>();
      if (!r) return std::unexpected(std::move(r.error()));
      return wrap(Variant{std::in_place_index<I>, std::move(*r)});
    }
  }
};

}  // namespace quorvantel::json
