/* A library that breaks the loader's facts on purpose, for the check's own
 * test: the hard-float calling convention, an absolute address in its text
 * (a text relocation) and glibc's name for errno; its link adds a RUNPATH,
 * GNU hashing only and another soname. */
  .syntax unified
  .eabi_attribute 28, 1 @ Tag_ABI_VFP_args: arguments in VFP registers
  .text
  .globl fixture_entry
  .type fixture_entry, %function
fixture_entry:
  b __errno_location
  .word fixture_entry
  .section .note.GNU-stack,"",%progbits
