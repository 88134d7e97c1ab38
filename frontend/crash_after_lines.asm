; Plays 100 scan lines, storing the line counter into AUDV0, then runs an
; opcode without an implementation. The fatal opcode is fetched at elapsed
; cycle 7604 (the last WSYNC ends at 7600, then DEX and an untaken BNE), so
; at 19 cycles per frame exactly 401 frames (sample times 0 .. 7600) exist.
        processor 6502
        include "tia.inc"
        org $F000
Start   ldx #100        ; 2
Line    stx AUDV0       ; 3
        sta WSYNC       ; 3, then to the line's end
        dex             ; 2
        bne Line        ; 3 taken, 2 not
        .byte $02       ; no such instruction
        org $FFFC
        .word Start
        .word Start
