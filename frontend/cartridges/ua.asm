; UA: two banks of 4 KiB; an access with A12 = 0, A9 = 1 and A6-A5 = 01
; selects bank 0 ($0220), with A6-A5 = 10 bank 1 ($0240), whatever A11, A10,
; A8, A7 (the Brazilian cartridges' $02A0 and $02C0) and A4-A0; A15-A13 are
; no lines of the 6507. Eight steps (steps.inc), in banks 0, 1, 0, 1, 0, 1,
; 1, 0: heard 1, 9, 3, 11, 5, 13, 14, 8.
        MAC STEP_0
        lda $0240               ; read: bank 1
        ENDM
        MAC STEP_1
        sta $0220               ; write: bank 0
        ENDM
        MAC STEP_2
        sty $2F5F               ; A13, A11, A10, A8, A4-A0: bank 1
        ENDM
        MAC STEP_3
        bit $02A0               ; A7: bank 0
        ENDM
        MAC STEP_4
        ldx $E2C0               ; A15-A13, A7: bank 1
        ENDM
        MAC STEP_5
        lda $0260               ; A6-A5 = 11: no switch
        ENDM
        MAC STEP_6
        lda $0320               ; A8: bank 0
        ENDM
        MAC STEP_7
        lda $1220               ; the window: no switch
        ENDM
        include "steps.inc"
