; A mixed workload that touches every addressing mode: loads, stores and
; read-modify-write through zero page, absolute and both indirect modes,
; binary arithmetic, compares, branches both ways, the stack, a subroutine
; and an indirect jump. It loops forever and stores only into RAM and the
; stack page, so the bus never refuses a write. What it keeps in the stack
; page lies at $0190..$01CF: on the real console that page is RAM $80..$FF
; again, and there these bytes stay clear of the pointers at $80..$87.
        processor 6502
        include "tia.inc"

Table   = $80               ; pointer to Data
Buffer  = $82               ; pointer to $01C0, in the stack page
Vector  = $84               ; pointer to Loop, for the indirect jump
Count   = $86
Acc     = $87
Cells   = $A0               ; $A0..$AF

        org $F000
Start   ldx #$FF
        txs
        lda #<Data
        sta Table
        lda #>Data
        sta Table+1
        lda #$C0
        sta Buffer
        lda #$01
        sta Buffer+1
        lda #<Loop
        sta Vector
        lda #>Loop
        sta Vector+1
        lda #0
        sta Count
        sta Acc

Loop    lda Count           ; zp
        and #$0F            ; immediate
        tax                 ; implied
        tay
        lda Data,x          ; absolute,X
        clc
        adc Data+16,y       ; absolute,Y
        sta Cells,x         ; zp,X
        eor Acc             ; zp
        sta $0190,y         ; absolute,Y
        lsr                 ; accumulator
        rol Acc             ; zp read-modify-write
        adc (Table),y       ; (zp),Y
        sta (Buffer),y      ; (zp),Y store
        ldx #0
        ora (Table,x)       ; (zp,X)
        sta (Buffer,x)      ; (zp,X) store
        ldx Count
        inc Cells,x         ; zp,X read-modify-write (Count < $10 here)
        ldy Cells,x         ; zp,X load
        ldx Cells,y         ; zp,Y
        dec $01C5           ; absolute read-modify-write
        bit Acc             ; BIT zp
        sec
        sbc #$20
        cmp #$40
        bcc Low             ; taken or not, by the data
        asl
Low     jsr Mix
        pha
        php
        plp
        pla
        cpx #$80
        bne Next
        nop
Next    lda Count
        clc
        adc #1
        and #$0F
        sta Count
        sta $01C1           ; absolute store
        ldx Count
        cpx $01C2           ; CPX absolute
        ldy #2
        lda Data+8,x        ; absolute,X again
        jmp (Vector)        ; indirect

Mix     lda Acc
        ror
        eor #$5A
        sta Acc
        rts

Data    .byte $12, $34, $56, $78, $9A, $BC, $DE, $F0, $0F, $ED, $CB, $A9, $87, $65, $43, $21
        .byte $01, $23, $45, $67, $89, $AB, $CD, $EF, $FE, $DC, $BA, $98, $76, $54, $32, $10
        .byte $11, $22, $33, $44, $55, $66, $77, $88

        org $FFFC
        .word Start
        .word Start
