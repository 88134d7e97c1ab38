; A frame counted by WSYNC alone, every one of whose stores ends on the last
; cycle of its line: the real console's TIA holds such a store for nothing,
; so each line is exactly 76 cycles and the frame 262 lines, 19,912 cycles,
; 1,048 samples at the default rate. AUDV0 (AUDC0 = 0, the DAC case) turns
; between 0 and 15 once a frame, so the recording is a square wave of two
; frames a period. A machine that made each of these stores wait out a
; further line would play frames of twice the cycles.
;
; The cycles of each line, counted from its start, are in the comments.
        processor 6502
        include "tia.inc"

Half    = 131               ; lines: a count of 262 does not fit in X
Level   = $80

        org $F800
Start   sei
        cld
        ldx #$FF
        txs
        lda #0
        sta AUDC0
        sta Level
        sta WSYNC               ; ends in mid-line: waits for the next one
        bit Level               ;  0..3
Frame   lda Level               ;  3..6   (from BEQ Frame, taken: 0..3)
        eor #15                 ;  6..8
        sta Level               ;  8..11
        sta AUDV0               ; 11..14
        ldx #Half               ; 14..16
        bit Level               ; 16..19
        repeat 26
        nop
        repend                  ; 19..71
FirstHalf
        dex                     ; 71..73
        sta WSYNC               ; 73..76: ends on the line's boundary
        beq SecondHalf          ;  0..2, or 0..3 taken after the half's last line
        repeat 33
        nop
        repend                  ;  2..68
        jmp FirstHalf           ; 68..71

SecondHalf
        ldx #Half               ;  3..5
        repeat 33
        nop
        repend                  ;  5..71
InSecondHalf
        dex                     ; 71..73
        sta WSYNC               ; 73..76: ends on the line's boundary
        beq Frame               ;  0..2, or 0..3 taken after the frame's last line
        repeat 33
        nop
        repend                  ;  2..68
        jmp InSecondHalf        ; 68..71

        org $FFFC
        .word Start
        .word Start
