// How an image is recognised: by its size.
#include "cartridge.h"

bool DetectScheme(const uint8_t*, int32_t size, BankScheme& scheme) {
  switch (size) {
    case 0x0800: scheme = BankScheme::K2; return true;
    case 0x1000: scheme = BankScheme::K4; return true;
    case 0x2000: scheme = BankScheme::F8; return true;
    case 0x2800:
    case 0x28FF: scheme = BankScheme::DPC; return true;
    case 0x4000: scheme = BankScheme::F6; return true;
    case 0x8000: scheme = BankScheme::F4; return true;
  }
  return false;
}

const char* ArmSchemeOf(const uint8_t*, int32_t) { return nullptr; }
