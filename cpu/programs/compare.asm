; CMP in all eight addressing modes, CPX and CPY in their three, the flag
; instructions and NOP.
; - A compare subtracts without storing: C = 1 when the register is at least
;   the operand as unsigned bytes, N and Z from the difference's low byte,
;   V, I, D and the register itself unchanged.
; - CLC, SEC, CLI, SEI, CLV, CLD and SED change their one bit and nothing else.
; - NOP changes nothing.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0.
        processor 6502
        include "check.inc"

KEEP    = FI|FD|FV      ; left alone by the compares

        org $0000, 0
        .byte $7F       ; reached by $FFFF,Y with Y = 1

        org $0030
OpZp    .byte $40
ZpRow   .byte $10, $80, $FF

        org $0040
PtrA    .word $2000     ; (PtrA-4,X) with X = 4
PtrB    .word $2010     ; (PtrB),Y with Y = 2
NopA    .byte 0
NopX    .byte 0
NopY    .byte 0

        org $0800
Start   SELF_TEST

; ---------------------------------------------------------------- CMP
        PRESET FN|KEEP, $42
        cmp #$42                ; equal
        CHECK_A $42, FZ|FC|KEEP, CmpImmEqual
        PRESET FZ|FC, $41
        cmp #$42                ; below: the difference $FF is negative
        CHECK_A $41, FN, CmpImmBelow
        PRESET FN|FZ, $80
        cmp #$7F                ; unsigned above, although the signed view overflows
        CHECK_A $80, FC, CmpImmAboveSigned
        PRESET FC, $7F
        cmp #$80                ; unsigned below
        CHECK_A $7F, FN, CmpImmBelowSigned
        PRESET FN, $01
        cmp #$FF                ; difference $02: C clear, N clear
        CHECK_A $01, 0, CmpImmBelowPositive
        PRESET FV, $00
        cmp #$00
        CHECK_A $00, FZ|FC|FV, CmpImmZero
        PRESET FZ, $FF
        cmp #$00                ; difference $FF, no borrow
        CHECK_A $FF, FN|FC, CmpImmAboveNegative
        PRESET FC, $40
        cmp OpZp
        CHECK_A $40, FZ|FC, CmpZp
        ldx #1
        PRESET FN|FZ|KEEP, $20
        cmp ZpRow,x             ; $20 - $80 = $A0
        CHECK_A $20, FN|KEEP, CmpZpX
        ldx #$A2
        PRESET 0, $20
        cmp $90,x               ; $90 + $A2 = $32 in page 0: $80
        CHECK_A $20, FN, CmpZpXWrap
        PRESET 0, $90
        cmp OpAbs               ; $90 - $10 = $80
        CHECK_A $90, FN|FC, CmpAbs
        ldx #2
        PRESET FC|FZ, $FE
        cmp AbsRow,x            ; $FE - $FF
        CHECK_A $FE, FN, CmpAbsX
        ldy #1
        PRESET FN|KEEP, $80
        cmp AbsRow,y            ; $80 - $80
        CHECK_A $80, FZ|FC|KEEP, CmpAbsY
        ldy #1
        PRESET 0, $7F
        cmp $FFFF,y             ; wraps to $0000: $7F
        CHECK_A $7F, FZ|FC, CmpAbsYWrap
        ldx #4
        PRESET FN|FZ, $C0
        cmp (PtrA-4,x)          ; $C0 - $3F = $81
        CHECK_A $C0, FN|FC, CmpIndX
        ldy #2
        PRESET FZ|FC|KEEP, $05
        cmp (PtrB),y            ; $05 - $06
        CHECK_A $05, FN|KEEP, CmpIndY

; ---------------------------------------------------------------- CPX, CPY
        ldx #$0F
        PRESET FZ|FC, $00
        cpx #$10                ; $0F - $10: C clear, N set
        CHECK_X $0F, FN, CpxImmBelow
        ldx #$10
        PRESET FN|KEEP, $00
        cpx #$10
        CHECK_X $10, FZ|FC|KEEP, CpxImmEqual
        ldx #$41
        PRESET FN|FZ, $00
        cpx OpZp
        CHECK_X $41, FC, CpxZp
        ldx #$00
        PRESET FC|FV, $00
        cpx OpAbs               ; $00 - $10 = $F0
        CHECK_X $00, FN|FV, CpxAbs
        ldy #$80
        PRESET FN|FZ|KEEP, $00
        cpy #$7F
        CHECK_Y $80, FC|KEEP, CpyImmAbove
        ldy #$FF
        PRESET 0, $00
        cpy #$FF
        CHECK_Y $FF, FZ|FC, CpyImmEqual
        ldy #$3F
        PRESET FC|FZ, $00
        cpy OpZp                ; $3F - $40 = $FF
        CHECK_Y $3F, FN, CpyZp
        ldy #$10
        PRESET FN, $00
        cpy OpAbs
        CHECK_Y $10, FZ|FC, CpyAbs

; ---------------------------------------------------------------- flag instructions
        PRESET $FF, $00
        clc
        CHECK_P $FF^FC, ClcAlone
        PRESET $00, $00
        sec
        CHECK_P FC, SecAlone
        PRESET $FF, $00
        cli
        CHECK_P $FF^FI, CliAlone
        PRESET $00, $00
        sei
        CHECK_P FI, SeiAlone
        PRESET $FF, $00
        clv
        CHECK_P $FF^FV, ClvAlone
        PRESET $FF, $00
        cld
        CHECK_P $FF^FD, CldAlone
        PRESET $00, $00
        sed
        CHECK_P FD, SedAlone
        PRESET $FF^FC, $00
        sec
        CHECK_P $FF, SecOnTheRest
        PRESET FC, $00
        clc
        CHECK_P 0, ClcOnCarry
        PRESET FI, $00
        cli
        CHECK_P 0, CliOnI
        PRESET $FF^FI, $00
        sei
        CHECK_P $FF, SeiOnTheRest
        PRESET FV, $00
        clv
        CHECK_P 0, ClvOnV
        PRESET FD, $00
        cld
        CHECK_P 0, CldOnD
        PRESET $FF^FD, $00
        sed
        CHECK_P $FF, SedOnTheRest

; ---------------------------------------------------------------- NOP
        ldx #$5A
        ldy #$A5
        PRESET FN|FC|FD, $3C
        nop
        sta NopA
        stx NopX
        sty NopY
        CHECK_P FN|FC|FD, NopKeepsP
        CHECK_S $FF, NopKeepsS
        CHECK_M NopA, $3C, NopKeepsA
        CHECK_M NopX, $5A, NopKeepsX
        CHECK_M NopY, $A5, NopKeepsY

Success jmp Success

; ---------------------------------------------------------------- data
        org $1234
OpAbs   .byte $10

        org $1280
AbsRow  .byte $00, $80, $FF

        org $2000
        .byte $3F

        org $2012
        .byte $06

        org $FF00
Fail_UnexpectedBrk jmp Fail_UnexpectedBrk
        VECTORS Start, Fail_UnexpectedBrk
