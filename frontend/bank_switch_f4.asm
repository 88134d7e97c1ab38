; The bank-switching fixture as an f4 cartridge: 8 banks of 4 KiB.
BANKS    = 8
HOTSPOTS = $1FF4
        include "bank_switch.inc"
