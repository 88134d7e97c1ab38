; A DAC program (AUDC 0) whose writes to AUDV0 come 7, 11 and 13 cycles
; apart, so that they fall anywhere between the audio ticks and inside the
; samples: sixteen levels a pass, the pass 168 cycles long, which moves
; each write on 16 cycles against the 76 of a line and the 19 of a
; default sample from one pass to the next. Nothing else is written; the
; write of each level ends at the cycle given beside it, from the pass's
; start (the first pass starts at cycle 0, the reset), and the test
; (tia_run_test.cpp) keeps the same schedule.
        processor 6502
        include "tia.inc"
        org $F000
Start
Pass    nop                     ; with the JMP: 13 cycles from the last write
        bit $80
        lda #9
        sta AUDV0               ; level 9, at cycle 10
        nop
        lda #3
        sta AUDV0               ; level 3, at cycle 17
        nop
        nop
        nop
        lda #6
        sta AUDV0               ; level 6, at cycle 28
        nop
        nop
        nop
        nop
        lda #0
        sta AUDV0               ; level 0, at cycle 41
        nop
        lda #12
        sta AUDV0               ; level 12, at cycle 48
        nop
        nop
        nop
        nop
        lda #15
        sta AUDV0               ; level 15, at cycle 61
        nop
        nop
        nop
        lda #14
        sta AUDV0               ; level 14, at cycle 72
        nop
        nop
        nop
        lda #11
        sta AUDV0               ; level 11, at cycle 83
        nop
        lda #8
        sta AUDV0               ; level 8, at cycle 90
        nop
        nop
        nop
        nop
        lda #5
        sta AUDV0               ; level 5, at cycle 103
        nop
        nop
        nop
        nop
        lda #2
        sta AUDV0               ; level 2, at cycle 116
        nop
        lda #1
        sta AUDV0               ; level 1, at cycle 123
        nop
        nop
        nop
        lda #4
        sta AUDV0               ; level 4, at cycle 134
        nop
        lda #7
        sta AUDV0               ; level 7, at cycle 141
        nop
        nop
        nop
        lda #10
        sta AUDV0               ; level 10, at cycle 152
        nop
        nop
        nop
        nop
        lda #13
        sta AUDV0               ; level 13, at cycle 165
        jmp Pass                ; 168 cycles a pass

        org $FFFC
        .word Start
        .word Start
