; A test signal for live playback: a 16-bit Galois LFSR (taps $B400) steps
; once per scan line, its low byte's four low bits drive AUDV0 and its high
; byte's drive AUDV1 (the bus keeps four bits). Its period is 65535 lines,
; 4.17 s, so within a few seconds no stretch repeats: an alignment of what
; was heard with what was recorded has exactly one answer, and a lost or
; repeated stretch cannot hide.
        processor 6502
        include "tia.inc"
Seed    = RAM           ; two bytes, never all zero
        org $F000
Start   lda #$A5
        sta Seed
        lda #$1D
        sta Seed+1
Line    lsr Seed+1
        ror Seed
        bcc NoTap
        lda Seed+1
        eor #$B4
        sta Seed+1
NoTap   lda Seed
        sta AUDV0
        lda Seed+1
        sta AUDV1
        sta WSYNC
        jmp Line

        org $FFFC
        .word Start
        .word Start
