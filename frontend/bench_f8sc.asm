; The bank-switched render benchmark as an F8SC cartridge.
BANKS     = 2
HOTSPOTS  = $1FF8
SUPERCHIP = 1
        include "bench_banks.inc"
