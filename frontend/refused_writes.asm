; Plays 50 scan lines, storing the line counter into AUDV0 and, as a program
; for the real console's timer would, into $0296, which this console refuses
; with a message. Then it runs an opcode without an implementation, which
; ends the run with one more message: a short run whose every output is both
; sound and text.
        processor 6502
        include "tia.inc"
        org $F000
Start   ldx #50
Line    stx AUDV0
        stx $0296       ; refused: "Illegal write @ 0x296"
        sta WSYNC
        dex
        bne Line
        .byte $02       ; no such instruction
        org $FFFC
        .word Start
        .word Start
