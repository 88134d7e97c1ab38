// A flat 64 KiB RAM for the core's tests that logs every access, in order,
// with the cycle count each one sees: the NMOS chip's mode makes one access
// per cycle, so the log is the instruction's bus cycles.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "cpu.h"

struct Access {
  bool write;
  uint16_t address;
  uint8_t value;
  bool operator==(const Access&) const = default;
};

inline void PrintTo(const Access& access, std::ostream* out) {
  char text[24];
  std::snprintf(text, sizeof text, "%c $%04X = $%02X", access.write ? 'W' : 'R', unsigned(access.address),
                unsigned(access.value));
  *out << text;
}

inline Access R(uint16_t address, uint8_t value) { return {false, address, value}; }
inline Access W(uint16_t address, uint8_t value) { return {true, address, value}; }

struct LoggingBus {
  using State = M6502;
  static inline uint8_t memory[0x10000];
  static inline std::vector<Access> log;
  // CycleCount at each access of the log.
  static inline std::vector<int64_t> countAt;

  static void Record(M6502& cpu, Access access) {
    log.push_back(access);
    countAt.push_back(cpu.CycleCount);
  }
  static uint8_t Read(M6502& cpu, uint16_t address) {
    Record(cpu, R(address, memory[address]));
    return memory[address];
  }
  static void Write(M6502& cpu, uint16_t address, uint8_t value) {
    Record(cpu, W(address, value));
    memory[address] = value;
  }
};
