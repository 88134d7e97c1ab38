; Audio register writes whose cycles, names and values are known from the
; source, for the log of writes ("-log"), alike on both machines but at one
; instruction: the processor's time of each store is the end of its
; instruction, counted from 0 at the first one (in the comments).
;
; First, before any VSYNC, one write to each of the six registers: bytes
; with bits the registers do not keep, a mirror, and a read-modify-write,
; which the real console's NMOS core stores twice at one cycle (the old
; value, then the new) and the minimal machine once. On the real console
; the read of AUDV1's address is a TIA read register (INPT2): no paddle
; drives bit 7, and bits 5-0 are the bus's last byte, the operand $1A, so
; INC stores 26 and 27; the minimal machine reads the cell back, 5, and
; stores 6. Then a frame loop of 1028 cycles: a VSYNC start at 5 cycles
; into it, AUDF1 at 16 with the frame's number (1 at the first), AUDV0 at
; 1025 with 0. Nothing crosses a page, so both machines count the same.
        processor 6502
        include "tia.inc"

Frame   = $80

        org $F000
Start   lda #$04                ;  0..2
        sta AUDC0               ;  2..5     5: AUDC0 4
        lda #$FF                ;  5..7
        sta AUDF0               ;  7..10   10: AUDF0 255
        lda #$8F                ; 10..12
        sta AUDV0+$40           ; 12..15   15: AUDV0 143, through its mirror
        lda #5                  ; 15..17
        sta AUDV1               ; 17..20   20: AUDV1 5
        inc AUDV1               ; 20..25   25: AUDV1 26, 27 (-tia); 6 (minimal)
        ldx #$0C                ; 25..27
        stx AUDC1               ; 27..30   30: AUDC1 12
        sta WSYNC               ; 30..33, then to 76 on both machines
        lda #$1F                ; 76..78
        sta AUDF1               ; 78..81   81: AUDF1 31 (frame 0, line 1)

Loop    lda #2                  ;  0..2    (from the loop's start)
        sta VSYNC               ;  2..5    a VSYNC start
        inc Frame               ;  5..10
        lda Frame               ; 10..13
        sta AUDF1               ; 13..16   AUDF1 = the frame's number
        lda #0                  ; 16..18
        sta VSYNC               ; 18..21
        ldx #200                ; 21..23
Wait    dex                     ;
        bne Wait                ; 23..1022: 200 x 5 - 1
        stx AUDV0               ; 1022..1025  AUDV0 0 (line 13 of the frame)
        jmp Loop                ; 1025..1028

        org $FFFC
        .word Start
        .word Start
