#pragma once
// Names for parameterised tests made from what their parameter prints, so that a list
// of tests and a failure say which case ran rather than its index. GoogleTest takes
// only letters, digits and underscores in a name: every run of other characters becomes
// one underscore, a minus sign before a digit the word "minus" and an equals sign the
// word "eq" ("pin 1, direction -1" names pin_1_direction_minus1, "--window=2" names
// window_eq_2). Two cases that print alike are refused by
// GoogleTest as duplicate names when the program starts, so none is lost.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace quelmar_test {

inline std::string NameFromText(const std::string& text) {
  std::string name;
  bool gap = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool minus = c == '-' && i + 1 < text.size() &&
                       std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0;
    if (c == '=') {
      if (!name.empty()) name += '_';
      name += "eq";
      gap = true;
      continue;
    }
    if (std::isalnum(c) == 0 && !minus) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    if (minus) {
      name += "minus";
    } else {
      name += static_cast<char>(c);
    }
  }
  return name.empty() ? "empty" : name;
}

// The generator for INSTANTIATE_TEST_SUITE_P: the parameter as GoogleTest prints it
// (its PrintTo or operator<<), made a name.
struct ParamName {
  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return NameFromText(::testing::PrintToString(info.param));
  }
};

}  // namespace quelmar_test
