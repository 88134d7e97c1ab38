; FE: two banks of 4 KiB, bank 0 assembled at $F000 and bank 1 at $D000. An
; access to $01FE, which a JSR's push and an RTS's pull make with the stack
; at its top, hands the bank to the next access's data: the high byte that
; the JSR fetches or the RTS pulls, $Fx for bank 0 and $Dx for bank 1.
;
; Both banks hold the same routines at the same places, each playing its
; own token, 1-7 in bank 0 and 8-14 in bank 1 (P, M, N, S, X, Y, Z in that
; order): had a call or a return not switched, the other bank's token at
; that place is heard. The power-on bank plays P and calls bank 0's Main;
; from there the banks take turns: Main (M) calls bank 1's Sub (S), whose
; RTS returns to bank 0 (N), which calls bank 1's Cross (X); Cross drops its
; return address and calls bank 0's Back (Z), whose RTS returns to bank 1
; (Y), which calls bank 0's Main again. Heard: 2, 11, 3, 12, 7, 13.
        include "cartridge.inc"

        MAC FE_BANK             ; {1}: the bank
        org {1} * $1000
        IF {1} == 0
        rorg $F000
        ELSE
        rorg $D000
        ENDIF
Sub{1}  TONE 4 + 7 * {1}
        rts
Back{1} TONE 7 + 7 * {1}
        rts
Main{1} ldx #$FF
        txs
        TONE 2 + 7 * {1}
        jsr Sub{1} ^ $2000      ; the other bank's: bank 0's reads JSR $D000
        dec $C5
        TONE 3 + 7 * {1}
        jsr Cross{1} ^ $2000
Cross{1} TONE 5 + 7 * {1}
        ldx #$FF                ; its return address dropped without a pull
        txs
        jsr Back{1} ^ $2000
        TONE 6 + 7 * {1}
        jsr Main0
Start{1} CLEAN_START
        TONE 1 + 7 * {1}
        jsr Main0

        org {1} * $1000 + $FFC
        VECTORS Start{1}
        ENDM

        FE_BANK 0
        FE_BANK 1
