// Python values that a call takes as they come and reads itself (with
// warplay's refusals, arguments.h), under the type that its signature line
// in help() shows: pybind11 would call each of them "object" or "handle".
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>

namespace warplay_py {

// A type's name as a template argument.
template <std::size_t N>
struct TypeName {
  char text[N];
  // Implicit, so that a string literal is one: Typed<"int">.
  constexpr TypeName(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
};

// A value, and the type the signature gives it.
template <TypeName Name>
struct Typed {
  pybind11::object object;
  operator pybind11::handle() const { return object; }
  bool is_none() const { return object.is_none(); }
};

using Int = Typed<"int">;
using OptionalInt = Typed<"Optional[int]">;
using Str = Typed<"str">;
using OptionalShard = Typed<"Optional[Tuple[int, int]]">;
using OptionalRules = Typed<"Optional[warplay.Rules]">;
using OptionalDeck = Typed<"Union[str, os.PathLike, Sequence[str], None]">;
using OptionalProgress = Typed<"Optional[Callable[[int, int], object]]">;
using Path = Typed<"Union[str, os.PathLike]">;
using ResultObject = Typed<"warplay.Result">;

}  // namespace warplay_py

namespace pybind11::detail {

template <warplay_py::TypeName Name>
struct type_caster<warplay_py::Typed<Name>> {
  PYBIND11_TYPE_CASTER(warplay_py::Typed<Name>, const_name(Name.text));
  bool load(handle source, bool) {
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
  static handle cast(const warplay_py::Typed<Name>& typed, return_value_policy, handle) {
    return typed.object.inc_ref();
  }
};

}  // namespace pybind11::detail
