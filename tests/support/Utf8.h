#pragma once
// Strict UTF-8 decoding for tests that check what a utf8 line sent.
#include <cstdint>
#include <string>

// Decodes text into *out; false at the first byte that is not well-formed
// UTF-8 (overlong forms and surrogates included).
inline bool DecodeUtf8(const std::string& text, std::u32string* out) {
  for (std::size_t i = 0; i < text.size();) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t u = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      u = (u << 6) | (next & 0x3F);
    }
    const char32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < lowest[length] || u > 0x10FFFF || (u >= 0xD800 && u < 0xE000)) return false;
    out->push_back(u);
    i += length;
  }
  return true;
}
