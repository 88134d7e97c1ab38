; The bank-switching fixture as an f8 cartridge: 2 banks of 4 KiB.
BANKS    = 2
HOTSPOTS = $1FF8
        include "bank_switch.inc"
