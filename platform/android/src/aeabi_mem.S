/* The ARM run-time ABI's memory helpers, which clang calls for block copies
 * and clears. The platform's C library exports them to apps only from API
 * level 24, so a library for level 21 carries its own: each goes to the C
 * library's memcpy, memmove or memset. Hidden, so that nothing outside the
 * library binds to them. __aeabi_memset and __aeabi_memclr take their
 * arguments in another order than memset. */
  .syntax unified
  .arm
  .text

.macro helper name
  .globl \name
  .hidden \name
  .type \name, %function
  .balign 4
\name:
.endm

helper __aeabi_memcpy
helper __aeabi_memcpy4
helper __aeabi_memcpy8
  b memcpy

helper __aeabi_memmove
helper __aeabi_memmove4
helper __aeabi_memmove8
  b memmove

/* (dest, n, c) -> memset(dest, c, n) */
helper __aeabi_memset
helper __aeabi_memset4
helper __aeabi_memset8
  mov r3, r1
  mov r1, r2
  mov r2, r3
  b memset

/* (dest, n) -> memset(dest, 0, n) */
helper __aeabi_memclr
helper __aeabi_memclr4
helper __aeabi_memclr8
  mov r2, r1
  mov r1, #0
  b memset

  .section .note.GNU-stack,"",%progbits
