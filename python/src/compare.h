// warplay.compare and warplay.Comparison: two results compared as warplay
// compare compares two files, through the same library call
// (warlab/results/compare.h): game by game when both results have their
// records, else from their tallies.
#pragma once

#include <pybind11/pybind11.h>

namespace warplay_py {

// Adds Comparison and compare() to the module, whose Result class must be
// registered already (compare takes its instances).
void register_compare(pybind11::module_& m);

}  // namespace warplay_py
