// What every fuzz target uses to state a property: `check(ok)` prints the line of the broken
// property and aborts, so libFuzzer keeps the input as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace tarnwell::fuzz {

[[noreturn]] inline void property_broken(const char* file, int line, const char* what) {
  std::fprintf(stderr, "property broken at %s:%d: %s\n", file, line, what);
  std::abort();
}

}  // namespace tarnwell::fuzz

#define check(ok) ((ok) ? (void)0 : ::tarnwell::fuzz::property_broken(__FILE__, __LINE__, #ok))
