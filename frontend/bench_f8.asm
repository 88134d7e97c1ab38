; The bank-switched render benchmark as an F8 cartridge.
BANKS     = 2
HOTSPOTS  = $1FF8
SUPERCHIP = 0
        include "bench_banks.inc"
