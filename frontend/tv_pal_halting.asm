; PAL frames that write to ROM each frame and halt the chip after the 5th,
; inside the stretch that tells the system.
LINES   = 312
REFUSED = 1
HALT    = 5
        include "tv_frames.inc"
