#pragma once
// Helpers shared by the fuzz targets: bytes to UTF-16 text, and failing loudly.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Little-endian pairs of bytes become code units, so lone surrogates and every control
// character reach the code under test; an odd last byte becomes a unit of its own.
inline QString TextFromBytes(const uint8_t* data, size_t size) {
  QString text;
  text.reserve(static_cast<qsizetype>(size / 2 + 1));
  size_t i = 0;
  for (; i + 1 < size; i += 2) text += QChar(char16_t(data[i] | (data[i + 1] << 8)));
  if (i < size) text += QChar(char16_t(data[i]));
  return text;
}

// Code units in hex, since the text itself may not be printable.
inline void PrintUnits(const char* label, const QString& s) {
  std::fprintf(stderr, "  %s (%lld units):", label, static_cast<long long>(s.size()));
  for (QChar c : s) std::fprintf(stderr, " %04x", static_cast<unsigned>(c.unicode()));
  std::fprintf(stderr, "\n");
}

// abort() makes libFuzzer keep the input as a crash artifact.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
