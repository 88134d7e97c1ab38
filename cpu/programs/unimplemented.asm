; The 105 opcode values without an implementation in the design's mode. The
; test runs each one alone (--pc at its byte): the core must stop the run
; there with its message and exit code 1, never skip or emulate it. Under
; --nmos only the first 12, which halt the chip, end the run; the chip runs
; the others.
        processor 6502

        org $0000, 0
Opcodes
Halts
        ; every value whose low digit is 2 but $82, $A2 (LDX immediate), $C2 and $E2
        .byte $02, $12, $22, $32, $42, $52, $62, $72, $92, $B2, $D2, $F2
HaltsEnd
        ; the three with low digit 2 that the chip runs as NOP #
        .byte $82, $C2, $E2
        ; every value whose low digit is 3, 7, B or F
        .byte $03, $13, $23, $33, $43, $53, $63, $73, $83, $93, $A3, $B3, $C3, $D3, $E3, $F3
        .byte $07, $17, $27, $37, $47, $57, $67, $77, $87, $97, $A7, $B7, $C7, $D7, $E7, $F7
        .byte $0B, $1B, $2B, $3B, $4B, $5B, $6B, $7B, $8B, $9B, $AB, $BB, $CB, $DB, $EB, $FB
        .byte $0F, $1F, $2F, $3F, $4F, $5F, $6F, $7F, $8F, $9F, $AF, $BF, $CF, $DF, $EF, $FF
        ; the rest of the columns 0, 4, 9, A, C and E: no documented instruction there
        .byte $04, $0C, $14, $1A, $1C, $34, $3A, $3C, $44, $54, $5A, $5C, $64
        .byte $74, $7A, $7C, $80, $89, $9C, $9E, $D4, $DA, $DC, $F4, $FA, $FC
OpcodesEnd
