; A square wave with a known timeline: AUDV1 holds 7, AUDV0 alternates
; between 15 and 0 every scan line. Every store to AUDV0 is followed by a
; WSYNC, so each level lasts exactly one 76-cycle line = 4 frames at 19
; cycles per frame, and the instruction after each WSYNC changes no register.
        processor 6502
        include "tia.inc"
        org $F000
Start   lda #7          ; 2 cycles
        sta AUDV1       ; 3: AUDV1 = 7 from elapsed cycle 5 on
        sta WSYNC       ; 3, then to cycle 76
Loop    lda #15         ; 2
        sta AUDV0       ; 3
        sta WSYNC       ; 3, then to the next line
        lda #0          ; 2
        sta AUDV0       ; 3
        sta WSYNC       ; 3, then to the next line
        jmp Loop        ; 3
        org $FFFC
        .word Start
        .word Start
