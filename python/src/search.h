// warplay.search: a search of the deals of a deck for the most extreme
// games, as warplay search makes it, through the same library call
// (warlab/search/search.h).
#pragma once

#include <pybind11/pybind11.h>

namespace warplay_py {

// Adds search() to the module.
void register_search(pybind11::module_& m);

}  // namespace warplay_py
