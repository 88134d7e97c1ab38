; Decimal mode (D = 1).
; - D changes ADC and SBC alone: CMP, CPX, CPY, the increments and
;   decrements compute in binary as ever. The checks themselves compare
;   with CMP while D is set, so that comes first.
; - Decimal ADC and SBC add and subtract two packed decimal digits with the
;   carry; this core updates only C from them: N, V and Z keep the values
;   they had before the instruction, whatever the result.
; - All eight addressing modes compute the same.
; - A digit above 9 goes through the same digit steps, unchecked: $00 - $0F
;   with C = 0 gives $0A and no borrow (C = 1).
; Runs on the flat bus: the image is all 64 KiB, loaded at 0.
        processor 6502
        include "check.inc"

        org $0000, 0
        .byte $00

        org $0030
OpZp    .byte $46
ZpRow   .byte $00, $01, $99
SbcZp   .byte $13

        org $0040
PtrA    .word $2000     ; (PtrA-2,X) with X = 2
PtrB    .word $2010     ; (PtrB),Y
Cell    .byte $10

        org $0800
Start   SELF_TEST

; ---------------------------------------------------------------- D is ignored elsewhere
        PRESET FD, $42
        cmp #$42                ; equal: Z and C are set even with D
        CHECK_A $42, FD|FZ|FC, CmpIgnoresDecimalEqual
        PRESET FD|FZ|FC, $00
        cmp #$01                ; difference $FF: N set, C clear
        CHECK_A $00, FD|FN, CmpIgnoresDecimalBelow
        PRESET FD|FV, $10
        cmp #$0A
        CHECK_A $10, FD|FV|FC, CmpIgnoresDecimalAbove
        ldx #$20
        PRESET FD|FN, $00
        cpx #$20
        CHECK_X $20, FD|FZ|FC, CpxIgnoresDecimal
        ldy #$00
        PRESET FD|FZ|FC, $00
        cpy #$80
        CHECK_Y $00, FD|FN, CpyIgnoresDecimal
        ldx #$09
        PRESET FD, $00
        inx                     ; $0A, not $10
        CHECK_X $0A, FD, InxIgnoresDecimal
        PRESET FD, $00
        dec Cell                ; $0F, not $09
        CHECK_M Cell, $0F, DecIgnoresDecimal

; ---------------------------------------------------------------- ADC
; Each case starts from N, V and Z chosen against the result, which they
; must keep.
        PRESET FD|FN|FV|FZ, $09
        adc #$01
        CHECK_A $10, FD|FN|FV|FZ, AdcDecimalDigitCarry
        PRESET FD|FC, $58
        adc #$46                ; 58 + 46 + 1 = 105
        CHECK_A $05, FD|FC, AdcDecimalHundred
        PRESET FD, $99
        adc #$01                ; 100: A is 0 but Z stays clear
        CHECK_A $00, FD|FC, AdcDecimalZeroKeepsZ
        PRESET FD|FN|FV, $50
        adc #$50
        CHECK_A $00, FD|FN|FV|FC, AdcDecimalFifties
        PRESET FD|FZ|FC, $12
        adc #$34                ; C = 1 comes in: 47
        CHECK_A $47, FD|FZ, AdcDecimalCarryIn
        PRESET FD|FC, $99
        adc #$99                ; 199
        CHECK_A $99, FD|FC, AdcDecimalLargest
        PRESET FD|FZ, $00
        adc #$00                ; 0, C clear
        CHECK_A $00, FD|FZ, AdcDecimalNothing
        PRESET FD|FC, $79
        adc #$00                ; 80: bit 7 set but N stays clear
        CHECK_A $80, FD, AdcDecimalEightyKeepsN
        PRESET FD|FN, $0F       ; an invalid low digit
        adc #$01
        CHECK_A $16, FD|FN, AdcDecimalInvalidLow
        PRESET FD, $1A
        adc #$00
        CHECK_A $20, FD, AdcDecimalInvalidFixed
        PRESET FD|FC, $FF
        adc #$FF
        CHECK_A $55, FD|FC, AdcDecimalInvalidBoth

; The other seven addressing modes compute the same.
        PRESET FD|FV, $58
        adc OpZp                ; 58 + 46
        CHECK_A $04, FD|FV|FC, AdcDecimalZp
        ldx #2
        PRESET FD|FZ, $01
        adc ZpRow,x             ; 1 + 99
        CHECK_A $00, FD|FZ|FC, AdcDecimalZpX
        PRESET FD|FN, $27
        adc AbsDecimal          ; 27 + 15
        CHECK_A $42, FD|FN, AdcDecimalAbs
        ldx #1
        PRESET FD|FC, $38
        adc AbsRow,x            ; 38 + 25 + 1
        CHECK_A $64, FD, AdcDecimalAbsX
        ldy #2
        PRESET FD, $50
        adc AbsRow,y            ; 50 + 75
        CHECK_A $25, FD|FC, AdcDecimalAbsY
        ldx #2
        PRESET FD|FV|FC, $19
        adc (PtrA-2,x)          ; 19 + 81 + 1
        CHECK_A $01, FD|FV|FC, AdcDecimalIndX
        ldy #1
        PRESET FD, $44
        adc (PtrB),y            ; 44 + 55
        CHECK_A $99, FD, AdcDecimalIndY

; ---------------------------------------------------------------- SBC
        PRESET FD|FC|FN|FV|FZ, $46
        sbc #$12
        CHECK_A $34, FD|FC|FN|FV|FZ, SbcDecimalPlain
        PRESET FD, $40
        sbc #$13                ; C = 0 borrows one more: 40 - 13 - 1
        CHECK_A $26, FD|FC, SbcDecimalBorrowIn
        PRESET FD|FC, $10
        sbc #$01
        CHECK_A $09, FD|FC, SbcDecimalDigitBorrow
        PRESET FD|FC|FZ, $00
        sbc #$01                ; borrow: 99, N stays clear
        CHECK_A $99, FD|FZ, SbcDecimalBelowZero
        PRESET FD|FV, $00
        sbc #$00                ; C = 0: 0 - 0 - 1
        CHECK_A $99, FD|FV, SbcDecimalBorrowOnly
        PRESET FD|FC|FN, $99
        sbc #$99                ; A is 0 but Z stays clear
        CHECK_A $00, FD|FC|FN, SbcDecimalZeroKeepsZ
        PRESET FD|FC, $21
        sbc #$34
        CHECK_A $87, FD, SbcDecimalBorrowOut
        PRESET FD, $00          ; an invalid digit: the low digit $F0 becomes $EA,
        sbc #$0F                ; whose bit 4 is clear, so nothing is borrowed
        CHECK_A $0A, FD|FC, SbcDecimalInvalidDigit
        PRESET FD|FC, $20
        sbc #$0A
        CHECK_A $10, FD|FC, SbcDecimalInvalidOperand

; The other seven addressing modes compute the same.
        PRESET FD|FC, $80
        sbc SbcZp               ; 80 - 13
        CHECK_A $67, FD|FC, SbcDecimalZp
        ldx #1
        PRESET FD|FC|FZ, $00
        sbc ZpRow,x             ; 0 - 1
        CHECK_A $99, FD|FZ, SbcDecimalZpX
        PRESET FD, $50
        sbc AbsDecimal          ; 50 - 15 - 1
        CHECK_A $34, FD|FC, SbcDecimalAbs
        ldx #2
        PRESET FD|FC|FN, $75
        sbc AbsRow,x            ; 75 - 75
        CHECK_A $00, FD|FC|FN, SbcDecimalAbsX
        ldy #1
        PRESET FD|FC, $10
        sbc AbsRow,y            ; 10 - 25
        CHECK_A $85, FD, SbcDecimalAbsY
        ldx #2
        PRESET FD|FC|FV, $90
        sbc (PtrA-2,x)          ; 90 - 81
        CHECK_A $09, FD|FC|FV, SbcDecimalIndX
        ldy #1
        PRESET FD|FC, $55
        sbc (PtrB),y            ; 55 - 55
        CHECK_A $00, FD|FC, SbcDecimalIndY

; ---------------------------------------------------------------- back to binary
        PRESET FD|FC, $00
        cld
        lda #$09
        adc #$01                ; C = 1: $09 + $01 + 1 in binary
        CHECK_A $0B, 0, AdcBinaryAfterCld
        sec
        lda #$10
        sbc #$01
        CHECK_A $0F, FC, SbcBinaryAfterCld

Success jmp Success

; ---------------------------------------------------------------- data
        org $1234
AbsDecimal .byte $15

        org $1280
AbsRow  .byte $00, $25, $75

        org $2000
        .byte $81

        org $2010
        .byte $00, $55

        org $FF00
Fail_UnexpectedBrk jmp Fail_UnexpectedBrk
        VECTORS Start, Fail_UnexpectedBrk
