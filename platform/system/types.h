#pragma once
// Fixed-size integer names used by code that reads and writes Windows-made
// files. They are the same types FreeImage.h declares, so both headers may be
// included together.
#include <cstdint>

typedef uint8_t BYTE;    // 1 byte
typedef uint16_t WORD;   // 2 bytes
typedef int32_t LONG;    // 4 bytes, signed
typedef uint32_t DWORD;  // 4 bytes
typedef int32_t BOOL;    // 4 bytes; 0 is false, anything else true

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
