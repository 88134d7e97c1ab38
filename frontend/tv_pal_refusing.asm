; PAL frames that write to ROM each frame and halt the chip after the 60th,
; past the stretch that tells the system.
LINES   = 312
REFUSED = 1
HALT    = 60
        include "tv_frames.inc"
