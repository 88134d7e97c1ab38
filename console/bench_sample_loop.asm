; A sample player as ROM programs write them: one volume value per scan line,
; read through a page-stepping pointer, over seven pages of samples.
        processor 6502
        include "tia.inc"

Pointer = $80

        org $F000
Start   lda #<Samples
        sta Pointer
        lda #>Samples
        sta Pointer+1
        ldy #0
Play    lda (Pointer),y
        sta AUDV0
        sta WSYNC
        iny
        bne Play
        inc Pointer+1           ; next page of samples
        lda Pointer+1
        cmp #>SamplesEnd
        bne Play
        lda #>Samples
        sta Pointer+1
        jmp Play

        org $F100
Samples
N       SET 0
        REPEAT $700
        .byte (N * 7) & $0F
N       SET N + 1
        REPEND
SamplesEnd

        org $FFFC
        .word Start
        .word Start
