; Plays a sawtooth on AUDV0 for about two seconds of console time (123 x 256
; scan lines), then runs an opcode without an implementation: a fatal end
; that comes once a recording is well under way.
        processor 6502
        include "tia.inc"
        org $F000
Start   ldy #123
Outer   ldx #0
Line    stx AUDV0
        sta WSYNC
        dex
        bne Line
        dey
        bne Outer
        .byte $02       ; no such instruction
        org $FFFC
        .word Start
        .word Start
