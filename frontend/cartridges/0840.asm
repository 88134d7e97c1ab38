; 0840: two banks of 4 KiB; an access with A12 = 0 and A11 = 1 selects bank
; 0 if A6 = 0 ($0800) and bank 1 if A6 = 1 ($0840), whatever the other
; lines. Eight steps (steps.inc), in banks 0, 1, 0, 1, 0, 1, 1, 1: heard 1,
; 9, 3, 11, 5, 13, 14, 15.
        MAC STEP_0
        lda $0840               ; read: bank 1
        ENDM
        MAC STEP_1
        lda $0800               ; read: bank 0
        ENDM
        MAC STEP_2
        sta $2B7F               ; write at A13, A9, A8, A5-A0: bank 1
        ENDM
        MAC STEP_3
        stx $0A3F               ; write at A9, A5-A0: bank 0
        ENDM
        MAC STEP_4
        bit $0FFF               ; A10-A7: bank 1
        ENDM
        MAC STEP_5
        .byte $0C               ; NOP $08C0: bank 1, where it is
        .word $08C0
        ENDM
        MAC STEP_6
        lda $0700               ; A11 = 0: no switch
        ENDM
        MAC STEP_7
        lda $0800               ; bank 0
        ENDM
        include "steps.inc"
