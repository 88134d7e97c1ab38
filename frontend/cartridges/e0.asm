; E0: eight slices of 1 KiB, any of them in each of the window's first three
; segments ($1000, $1400, $1800), chosen at $1FE0-$1FE7, $1FE8-$1FEF and
; $1FF0-$1FF7; the last segment is always slice 7, where the driver lives.
;
; Slice s begins with a routine that plays s + 1, in relative branches
; only, so that it plays wherever it is mapped. The driver first calls the
; three segments as power-on left them (slices 4, 5, 6: 5, 6, 7), then,
; segment after segment, selects each of the eight slices into it, from
; slice k for segment k on, and calls it there, each selection by another
; way of HIT at another mirror; last it calls the three segments again,
; which still hold the slices selected last (7, 0, 1: 8, 1, 2).
        include "cartridge.inc"

        MAC SLICE               ; {1}: the slice
        org {1} * $400
        IF {1} == 7
        rorg $FC00
        ELSE
        rorg $F000
        ENDIF
        TONE {1} + 1
        rts
        ENDM

        SLICE 0
        SLICE 1
        SLICE 2
        SLICE 3
        SLICE 4
        SLICE 5
        SLICE 6
        SLICE 7

Start   CLEAN_START
        jsr $F000
        jsr $F400
        jsr $F800
Round
K       SET 0
        REPEAT 3
J       SET 0
        REPEAT 8
        HIT [J + K] & 7, [$1FE0 + 8 * K + [[J + K] & 7]] | [[[J + 3 * K] & 7] << 13]
        jsr $F000 + $400 * K
J       SET J + 1
        REPEND
K       SET K + 1
        REPEND
        jsr $F000
        jsr $F400
        jsr $F800
        jmp Round

        org $1FFC
        rorg $FFFC
        VECTORS Start
