; Binary ADC and SBC (D = 0) in all eight addressing modes.
; - ADC: A + m + C; C is the carry out of bit 7, V is set when A and m have
;   the same sign and the result's sign differs.
; - SBC: A - m - (1 - C); C = 1 means no borrow, V is set when A and m
;   differ in sign and the result's sign differs from A's.
; - N and Z from the result; I, D and bits 4 and 5 unchanged.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0.
        processor 6502
        include "check.inc"

        org $0000, 0
        .byte $00

        org $0030
AdcZp   .byte $80
SbcZp   .byte $B0
ZpRow   .byte $11, $FF, $22

        org $0040
PtrAdc  .word $2000     ; (PtrAdc-2,X) with X = 2
PtrSbc  .word $2002     ; (PtrSbc-4,X) with X = 4
PtrRow  .word $2010     ; (PtrRow),Y

        org $0800
Start   SELF_TEST

; ---------------------------------------------------------------- ADC
        PRESET FZ|FI, $50
        adc #$50                ; two positives make a negative: V
        CHECK_A $A0, FN|FV|FI, AdcImmOverflow
        PRESET FN|FV, $FF
        adc #$01                ; carry out, no overflow
        CHECK_A $00, FZ|FC, AdcImmCarry
        PRESET FC, $7F
        adc #$00                ; the carry in alone overflows
        CHECK_A $80, FN|FV, AdcImmCarryIn
        PRESET FN|FZ|FC|FV, $01
        adc #$01                ; C = 1: 1 + 1 + 1
        CHECK_A $03, 0, AdcImmPlain
        PRESET FI, $80
        adc AdcZp               ; two negatives make zero: Z, C and V
        CHECK_A $00, FZ|FC|FV|FI, AdcZp
        ldx #1
        PRESET FC, $FF
        adc ZpRow,x             ; $FF + $FF + 1
        CHECK_A $FF, FN|FC, AdcZpX
        ldx #$41
        PRESET 0, $10
        adc $F0,x               ; $F0 + $41 = $31 in page 0: $B0
        CHECK_A $C0, FN, AdcZpXWrap
        PRESET FN|FZ, $D0
        adc AdcAbs              ; $D0 + $90: two negatives make a positive
        CHECK_A $60, FC|FV, AdcAbs
        ldx #0
        PRESET FV|FI, $50
        adc AbsRow,x            ; $50 + $D0: signs differ, no overflow
        CHECK_A $20, FC|FI, AdcAbsX
        ldy #1
        PRESET FN|FZ|FC|FV, $00
        adc AbsRow,y            ; $00 + $01 + 1
        CHECK_A $02, 0, AdcAbsY
        ldx #2
        PRESET 0, $01
        adc (PtrAdc-2,x)        ; $01 + $7F
        CHECK_A $80, FN|FV, AdcIndX
        ldy #1
        PRESET FC|FI, $F0
        adc (PtrRow),y          ; $F0 + $0F + 1
        CHECK_A $00, FZ|FC|FI, AdcIndY

; ---------------------------------------------------------------- SBC
        PRESET FC|FZ, $00
        sbc #$01                ; borrow, no overflow
        CHECK_A $FF, FN, SbcImmBorrow
        PRESET FC|FI, $80
        sbc #$01                ; the most negative less one overflows
        CHECK_A $7F, FV|FC|FI, SbcImmOverflow
        PRESET FZ, $05
        sbc #$05                ; C = 0 borrows one more
        CHECK_A $FF, FN, SbcImmBorrowIn
        PRESET FN|FV|FC, $05
        sbc #$05
        CHECK_A $00, FZ|FC, SbcImmZero
        PRESET FC, $50
        sbc SbcZp               ; $50 - $B0: a positive less a negative turns negative
        CHECK_A $A0, FN|FV, SbcZp
        ldx #1
        PRESET FC|FI, $7F
        sbc ZpRow,x             ; $7F - $FF
        CHECK_A $80, FN|FV|FI, SbcZpX
        PRESET FC|FV, $FF
        sbc SbcAbs              ; $FF - $7F: signs differ, no overflow
        CHECK_A $80, FN|FC, SbcAbs
        ldx #3
        PRESET FN|FZ, $10
        sbc AbsRow,x            ; $10 - $01 - 1
        CHECK_A $0E, FC, SbcAbsX
        ldy #2
        PRESET FC, $00
        sbc AbsRow,y            ; $00 - $80
        CHECK_A $80, FN|FV, SbcAbsY
        ldx #4
        PRESET FC|FV|FI, $C0
        sbc (PtrSbc-4,x)        ; $C0 - $40
        CHECK_A $80, FN|FC|FI, SbcIndX
        ldy #2
        PRESET FN, $FF
        sbc (PtrRow),y          ; $FF - $FE - 1
        CHECK_A $00, FZ|FC, SbcIndY

Success jmp Success

; ---------------------------------------------------------------- data
        org $1234
AdcAbs  .byte $90
SbcAbs  .byte $7F

        org $1280
AbsRow  .byte $D0, $01, $80, $01

        org $2000
        .byte $7F, $00, $40

        org $2010
        .byte $00, $0F, $FE

        org $FF00
Fail_UnexpectedBrk jmp Fail_UnexpectedBrk
        VECTORS Start, Fail_UnexpectedBrk
