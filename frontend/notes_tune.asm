; A tune for the notes' log ("-notes"): frames of exactly 262 lines (a VSYNC
; start 12 cycles into each), in which a driver writes AUDC, AUDF and AUDV
; of both channels from a table of frames, on the frame's fourth line, one
; register after the other as drivers do. Channel 0 plays, in frames:
;   0-9   AUDC 4  AUDF 17 AUDV 8         873.33 Hz, A5 -13 cents
;  10-19  AUDC 12 AUDF 19 AUDV 5, then 10 from frame 13: 262.00 Hz, C4 +2
;  20-29  AUDC 12 AUDF 14 AUDV 10        349.33 Hz, F4 +1
;  30-34  silence (AUDV 0)
;  35-44  AUDC 1  AUDF 3  AUDV 6         524.00 Hz, C5 +2
;  45-54  AUDC 6  AUDF 9  AUDV 12        101.42 Hz, G#2 -41
;  55-64  AUDC 0  AUDV 12: a DAC, no note
;  65-    silence
; and channel 1:
;   5-24  AUDC 12 AUDF 29 AUDV 7         174.67 Hz, F3 +1
;  25     AUDC 4 AUDF 1 AUDV 0, set in that order: the note ends within
;         the line it would start in, and is none
;  65-    AUDC 4 with AUDV turned between 0 and 8 every 4 lines: a sample
;         stream, no note
; (the tone's rate: 31,440 ticks a second / ((AUDF + 1) x the waveform's
; period in passes: 2 for AUDC 4, 6 for 12, 15 for 1, 31 for 6).
        processor 6502
        include "tia.inc"

Index   = $80                   ; the frame's place in the tables
Level   = $81                   ; the stream's AUDV1
Stream  = $82                   ; not 0 once the stream plays
Frames  = 66                    ; the tables' length; the last entry holds, and the stream starts there

        org $F000
Start   sei
        cld
        ldx #$FF
        txs
        lda #0
        sta Index
        sta Level
        sta Stream
        sta WSYNC
Frame   lda #2
        sta VSYNC
        sta WSYNC
        sta WSYNC
        sta WSYNC
        lda #0
        sta VSYNC
        ldy Index
        lda Audc0,y
        sta AUDC0
        lda Audf0,y
        sta AUDF0
        lda Audv0,y
        sta AUDV0
        lda Audc1,y
        sta AUDC1
        lda Audf1,y
        sta AUDF1
        lda Stream
        bne Next
        lda Audv1,y
        sta AUDV1
Next    cpy #Frames-1
        bne Advance
        lda #1
        sta Stream              ; from the last entry on, the stream plays
        bne Lines               ; always
Advance iny
        sty Index
Lines   sta WSYNC
        ldx #129                ; 258 lines, two at a pass
Pair    sta WSYNC
        lda Stream
        beq Quiet
        txa
        and #1
        bne Quiet
        lda Level
        eor #8
        sta Level
        sta AUDV1
Quiet   sta WSYNC
        dex
        bne Pair
        jmp Frame

        align 256
; 66 frames each.
Audc0   ds 10, 4
        ds 20, 12
        ds 5, 12
        ds 10, 1
        ds 10, 6
        ds 10, 0
        ds 1, 0
Audf0   ds 10, 17
        ds 10, 19
        ds 10, 14
        ds 5, 14
        ds 10, 3
        ds 10, 9
        ds 10, 9
        ds 1, 0
Audv0   ds 10, 8
        ds 3, 5
        ds 7, 10
        ds 10, 10
        ds 5, 0
        ds 10, 6
        ds 10, 12
        ds 10, 12
        ds 1, 0
Audc1   ds 25, 12
        ds 41, 4
Audf1   ds 25, 29
        ds 41, 1
Audv1   ds 5, 0
        ds 20, 7
        ds 41, 0

        org $FFFC
        .word Start
        .word Start
