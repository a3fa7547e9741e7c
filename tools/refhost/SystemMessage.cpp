#include "refhost/SystemMessage.h"

#include <windows.h>

#include <cstdio>

namespace refhost {

std::string SystemMessage(unsigned long code) {
  char text[512] = {};
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  char number[32];
  std::snprintf(number, sizeof number, "error %lu", code);
  return message.empty() ? std::string(number) : message + " (" + number + ")";
}

}  // namespace refhost
