; A sample player: one 4-bit sample per scan line from a table of four pages,
; through LDA (zp),Y, to both volume registers. The table holds a triangle of
; 64 steps, so the tone is 15720 / 64 = 245.6 Hz, and the pattern repeats
; exactly every 64 lines.
        processor 6502
        include "tia.inc"
Pointer = RAM           ; two bytes: the current table page
        org $F000
Start   lda #<Table
        sta Pointer
        lda #>Table
        sta Pointer+1
        ldy #0
Play    lda (Pointer),y ; 5
        sta AUDV0       ; 3
        sta AUDV1       ; 3
        sta WSYNC       ; 3, then wait for the next line
        iny             ; 2
        bne Play        ; 3
        inc Pointer+1   ; next page, back to the first after the last
        lda Pointer+1
        cmp #>TableEnd
        bne Play
        lda #>Table
        sta Pointer+1
        jmp Play

        align 256
Table
        repeat 16
        .byte 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        .byte 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0
        .byte 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        .byte 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0
        repend
TableEnd

        org $FFFC
        .word Start
        .word Start
