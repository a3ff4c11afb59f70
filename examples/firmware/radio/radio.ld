/* The radio's linker script (GNU ld): a Cortex-M0 with 16 KiB of flash at
   0x08000000 and 4 KiB of RAM at 0x20000000. The vector table, the image's
   table of contents, the code and the constants go to flash in that order;
   .data runs in RAM and is stored in flash right after them, where the
   reset handler copies it from; .bss takes no room in the image. */
ENTRY(Reset_Handler)

MEMORY
{
  FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 16K
  RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 4K
}

/* The initial stack pointer, the vector table's first word: the top of
   RAM. */
_estack = ORIGIN(RAM) + LENGTH(RAM);

SECTIONS
{
  .text :
  {
    KEEP(*(.vectors))
    KEEP(*(.contents))
    *(.text*)
    *(.rodata*)
    . = ALIGN(4);
    _etext = .;
  } > FLASH

  .data :
  {
    _sdata = .;
    *(.data*)
    . = ALIGN(4);
    _edata = .;
  } > RAM AT > FLASH
  _sidata = LOADADDR(.data);

  .bss (NOLOAD) :
  {
    _sbss = .;
    *(.bss*)
    *(COMMON)
    . = ALIGN(4);
    _ebss = .;
  } > RAM
}
