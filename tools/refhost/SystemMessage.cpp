#include "refhost/SystemMessage.h"

#include <windows.h>

#include <cctype>
#include <cstdio>

namespace refhost {

std::string SystemMessage(unsigned long code, const std::string& insert) {
  char text[512] = {};
  // The inserts are ours to fill: FormatMessage would read an argument for every one the
  // text has, and a text may have more than we could know to hand it.
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  std::string raw(text, n);
  std::string message;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '%' && i + 1 < raw.size() && raw[i + 1] == '1' &&
        (i + 2 >= raw.size() || !std::isdigit(static_cast<unsigned char>(raw[i + 2])))) {
      message += insert.empty() ? std::string("the file") : insert;
      ++i;
      // A typed insert ("%1!s!") carries its type after it.
      if (i + 1 < raw.size() && raw[i + 1] == '!') {
        const size_t end = raw.find('!', i + 2);
        if (end != std::string::npos) i = end;
      }
    } else {
      message += raw[i];
    }
  }
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  char number[32];
  std::snprintf(number, sizeof number, "error %lu", code);
  return message.empty() ? std::string(number) : message + " (" + number + ")";
}

}  // namespace refhost
