; The bank-switched render benchmark as an F4 cartridge.
BANKS     = 8
HOTSPOTS  = $1FF4
SUPERCHIP = 0
        include "bench_banks.inc"
