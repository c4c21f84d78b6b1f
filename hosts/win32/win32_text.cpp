/*
 * Each conversion asks Windows twice: first for the length alone, then to fill a string of exactly
 * that size.
 */
#include "hosts/win32/win32_text.h"

#include <windows.h>

namespace flackershow {

std::wstring wide(std::string_view utf8) {
  const int size = static_cast<int>(utf8.size());
  // The explicit size keeps a terminating null out of the count; empty input gives length 0 and an
  // empty result.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, result.data(), length);
  return result;
}

std::string narrow(std::wstring_view utf16) {
  const int size = static_cast<int>(utf16.size());
  // Counts bytes, not characters: one UTF-16 unit U+20AC needs three.
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, result.data(), length, nullptr, nullptr);
  return result;
}

}  // namespace flackershow
