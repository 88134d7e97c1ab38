; The bank-switching fixture as an f6 cartridge: 4 banks of 4 KiB.
BANKS    = 4
HOTSPOTS = $1FF6
        include "bank_switch.inc"
