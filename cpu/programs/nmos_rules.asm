; The NMOS chip's own rules, run under --nmos, where they differ from the
; design's or where a core could easily get them wrong:
; - P's bit 4 does not exist as a flag: the reset leaves it clear and
;   nothing sets it, but PHP and BRK push P with bits 4 and 5 set, so every
;   push shows both. PLP and RTI ignore bits 4 and 5 of the pulled byte:
;   after RTI pulls $00, PHP pushes $30 (the design's RTI keeps bit 4 as
;   pulled and its PHP pushes $20).
; - BRK sets I and leaves D as it was (the design clears D).
; - (zp,X) and (zp),Y read a pointer at $FF with its high byte from $0000:
;   the pointer wraps in page zero (the design's runs on to $0100).
; - JMP ($12FF) takes its high byte from $1200.
; - Decimal ADC: the result and C are decimal; N and V come from the sum
;   with the low digit adjusted and the high digit not yet, Z from the
;   binary sum. Decimal SBC: every flag as in binary, only A adjusted.
; Runs on the flat bus: the image is all 64 KiB, loaded at 0. Bytes the
; program does not place are 0, so a stray jump runs into BRK, whose
; handler finds BrkArmed clear and ends at Fail_UnexpectedBrk.
        processor 6502
        include "check.inc"

        org $0000, 0
PtrHigh .byte $21       ; the high byte of the pointer at $FF, wrapped

        org $0030
BrkArmed .byte $00      ; nonzero while the BRK check runs
BrkP    .byte $00       ; P inside the BRK handler, as PHP pushes it
BrkPushed .byte $00     ; P as BRK pushed it
BrkPcl  .byte $00       ; the return address BRK pushed
BrkPch  .byte $00
DecimalCell .byte $28   ; an operand in page zero for ADC and SBC

        org $00FF
PtrLow  .byte $40       ; a pointer at $FF: $2140 wrapped, $2240 if not

        org $0100
        .byte $22       ; where an unwrapped pointer would find its high byte

        org $0800
Start   php                     ; first of all: P as the reset left it, $22
        pla
        cmp #$32                ; pushed with bit 4 set
        beq ResetPushed
Fail_ResetPushedWithBits45 jmp Fail_ResetPushedWithBits45
ResetPushed
        SELF_TEST

; ---------------------------------------------------------------- PLP, PHP, RTI
        PRESET $00, $00
        CHECK_P_EXACT $30, PhpAfterPlpOfZero
        PRESET $FF, $00
        CHECK_P_EXACT $FF, PhpAfterPlpOfAll
        PRESET FN|FC, $00
        CHECK_P_EXACT FN|FC|FB|F5, PhpAfterPlpOfSome

; RTI pulls P, then PC low and high, and ignores bits 4 and 5 of P.
        MAC RTI_WITH
        lda #>.back
        pha
        lda #<.back
        pha
        lda #{1}
        pha
        rti
.back
        CHECK_P_EXACT {2}, {3}
        ENDM

        RTI_WITH $00, $30, PhpAfterRtiOfZero
        RTI_WITH $10, $30, PhpAfterRtiOfBit4
        RTI_WITH $20, $30, PhpAfterRtiOfBit5
        RTI_WITH $CF, $FF, PhpAfterRtiOfAllBut45
        CHECK_S $FF, RtiLeavesTheStack

; ---------------------------------------------------------------- BRK
; The handler stores P as it finds it and what BRK pushed, drops the
; pushes and comes back to BrkBack.
        lda #$01
        sta BrkArmed
        PRESET FN|FD|FC, $00
BrkSite brk
        .byte $EA               ; skipped: the pushed PC is BrkSite + 2
BrkBack
        cld
        CHECK_S $FF, BrkLeavesTheStack
        CHECK_M BrkPushed, FN|FD|FC|FB|F5, BrkPushesBits45
        CHECK_M BrkP, FN|FD|FC|FI|FB|F5, BrkSetsIKeepsD
        CHECK_M BrkPcl, <(BrkSite+2), BrkPushesPcLow
        CHECK_M BrkPch, >(BrkSite+2), BrkPushesPcHigh

; ---------------------------------------------------------------- page-zero pointers
        ldx #$0F
        PRESET 0, $00
        lda ($F0,x)             ; pointer at $FF: $2140
        CHECK_A $5A, 0, IndirectXWrapsInPageZero
        ldy #$05
        PRESET 0, $00
        lda ($FF),y             ; $2140 + 5
        CHECK_A $C3, FN, IndirectYWrapsInPageZero
        ldy #$06
        lda #$77
        sta ($FF),y             ; $2146
        CHECK_M $2146, $77, IndirectYStoreWrapsInPageZero
        CHECK_M $2246, $00, IndirectYStoreMissesPage1Pointer

; ---------------------------------------------------------------- JMP ($xxFF)
        jmp (JmpPointer)
JmpReturn

; ---------------------------------------------------------------- decimal ADC
; Each case starts from flags set against its outcome.
        PRESET FD|FZ|FV, $99
        adc #$01                ; 100: $00 and C; the sum before the high digit's
        CHECK_A $00, FD|FN|FC, AdcDecimal99Plus1    ; adjustment is $A0 (N), binary $9A (not Z)
        PRESET FD|FZ, $50
        adc #$50                ; $A0 before the adjustment: N and V
        CHECK_A $00, FD|FN|FV|FC, AdcDecimal50Plus50
        PRESET FD|FN, $80
        adc #$80                ; 160: $60; binary $100 is zero: Z; V from two negatives
        CHECK_A $60, FD|FV|FZ|FC, AdcDecimal80Plus80
        PRESET FD|FC|FZ, $79
        adc #$00                ; 80: $80 before and after, N and V, no C
        CHECK_A $80, FD|FN|FV, AdcDecimal79Plus0Carry
        PRESET FD|FC|FN|FV|FZ, $19
        adc DecimalCell         ; 19 + 28 + 1 = 48: every flag clear
        CHECK_A $48, FD, AdcDecimalZeroPage

; ---------------------------------------------------------------- decimal SBC
        PRESET FD|FC|FV|FZ, $00
        sbc #$01                ; -1: $99 and a borrow; binary $FF: N
        CHECK_A $99, FD|FN, SbcDecimal0Minus1
        PRESET FD|FC|FN, $80
        sbc #$01                ; 79; binary $7F: V
        CHECK_A $79, FD|FV|FC, SbcDecimal80Minus1
        PRESET FD|FC|FN|FV, $42
        sbc #$42                ; 0: Z, no borrow
        CHECK_A $00, FD|FZ|FC, SbcDecimal42Minus42
        PRESET FD|FN|FV|FZ, $10
        sbc #$05                ; 10 - 5 - 1 = 4, the low digit borrowing
        CHECK_A $04, FD|FC, SbcDecimalBorrowIn
        PRESET FD|FC|FN|FV|FZ, $50
        sbc DecimalCell         ; 50 - 28 = 22; binary $28: every flag but C clear
        CHECK_A $22, FD|FC, SbcDecimalZeroPage
        cld

Success jmp Success

; ---------------------------------------------------------------- BRK handler
BrkHandler
        php
        lda BrkArmed
        beq Fail_UnexpectedBrk
        pla
        sta BrkP
        pla
        sta BrkPushed
        pla
        sta BrkPcl
        pla
        sta BrkPch
        lda #$00
        sta BrkArmed
        jmp BrkBack
Fail_UnexpectedBrk jmp Fail_UnexpectedBrk

; ---------------------------------------------------------------- data
; JMP (JmpPointer) finds its low byte at $12FF and its high byte at $1200,
; which lead to JmpLanded; the high byte at $1300 would lead to the trap
; in the next page at the same offset.
        org $1200
        .byte >JmpLanded
        org $12FF
JmpPointer .byte <JmpLanded
        .byte >Fail_JmpIndirectCrossedPage

        org $2140
        .byte $5A, $00, $00, $00, $00, $C3

        org $2240
        .byte $A5, $00, $00, $00, $00, $3C

        org $3080
JmpLanded jmp JmpReturn
        org $3180
Fail_JmpIndirectCrossedPage jmp Fail_JmpIndirectCrossedPage

        VECTORS Start, BrkHandler
