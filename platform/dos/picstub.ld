/* Linker script of the real-mode program: writes the whole executable, DOS
 * header included, so that the output is the file itself once objcopy has
 * turned it into plain bytes (by load address: header at file offset 0,
 * load image from file offset 512).
 *
 *  file offset 0x000  DOS executable header, 512 bytes (section .mz)
 *  image offset 0x0000  jump to the entry           (entry.S)
 *  image offset 0x0003  PictureHeader, 51 bytes      (entry.S)
 *  image offset 0x0036  PicturePalette, 768 bytes    (entry.S)
 *  image offset 0x0336  code, constants, variables, buffers: up to 0x276F
 *  image offset 0x2770  stack, 512 zero bytes
 *  image offset 0x2970  end of the viewer; PictureData follows in a picture
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(picstubEntry)

IMAGE_BYTES = 0x2970;
FILE_BYTES = 0x200 + IMAGE_BYTES;

SECTIONS
{
  /* Static constructors, thread-local data and relocated data cannot work in
   * this program (nothing runs before the entry, nothing relocates): collect
   * them here, out of the file, and refuse the link when there are any. */
  .forbidden 0x800000 (NOLOAD) : {
    KEEP(*(.preinit_array* .init_array* .fini_array* .ctors* .dtors*))
    KEEP(*(.init .fini .tdata* .tbss* .got* .plt* .data.rel* .rel.* .dynamic))
  }
  ASSERT(SIZEOF(.forbidden) == 0, "constructors, TLS, GOT or relocated data in the DOS program")

  /* The DOS executable header. Its address is far from the image's so that
   * the two do not overlap; only the load address (file offset) counts. */
  .mz 0x900000 : AT(0) {
    SHORT(0x5A4D)                       /* "MZ" */
    SHORT(FILE_BYTES % 512)             /* bytes in the last page */
    SHORT((FILE_BYTES + 511) / 512)     /* pages in the file */
    SHORT(0)                            /* relocation entries */
    SHORT(0x20)                         /* header paragraphs: 512 bytes */
    SHORT(0)                            /* extra paragraphs needed */
    SHORT(0xFFFF)                       /* extra paragraphs wanted */
    SHORT(0x0277)                       /* SS, relative to the image */
    SHORT(0x0200)                       /* SP */
    SHORT(0)                            /* checksum */
    SHORT(0)                            /* IP */
    SHORT(0)                            /* CS, relative to the image */
    SHORT(0x22)                         /* file offset of the relocations */
    SHORT(0)                            /* overlay number */
    BYTE(0x01) BYTE(0x00) BYTE(0xFB) BYTE(0x20) BYTE(0x72) BYTE(0x6A)
    . = 0x200;
  }

  .image 0 : AT(0x200) {
    KEEP(*(.image.jump))
    . = 0x0003;
    KEEP(*(.image.header))
    . = 0x0036;
    KEEP(*(.image.palette))
    . = 0x0336;
    picstubViewerStart = .;
    *(.text.entry)
    *(.text.tick)
    *(.text.video)
    *(.text.unlikely .text.unlikely.* .text.startup .text.startup.* .text.hot .text.hot.*)
    *(.text .text.*)
    picstubCodeEnd = .;
    *(.rodata .rodata.*)
    picstubConstantsEnd = .;
    *(.data .data.*)
    /* Zero variables as zeros inside the image: there is no memory after
     * the image that DOS would clear. */
    *(.bss .bss.*)
    *(COMMON)
    picstubViewerEnd = .;
    ASSERT(picstubViewerEnd <= 0x2770, "the viewer does not fit below its stack at image offset 0x2770");
    . = 0x2770;
    picstubStackBottom = .;
    . = 0x2970;
    picstubStackTop = .;
  } =0x00000000  /* gaps and stack as zeros, not the code section's NOP fill */
  ASSERT(SIZEOF(.image) == IMAGE_BYTES, "the load image must end at 0x2970")

  /DISCARD/ : {
    *(.eh_frame* .comment .note* .gnu.* .interp .hash .dynsym .dynstr)
  }
}
