#!/bin/sh
# Makes the BMP fixtures of the bitmap tests from the text pictures beside them. Run once by hand with ImageMagick 6
# installed; the results are committed and the tests never run a converter. CONVERT names the program to use.
set -eu
cd "$(dirname "$0")"
CONVERT=${CONVERT:-convert}

# Uncompressed 24-bit rows: 5 wide (15 bytes + 1 padding) and 3 wide (9 bytes + 3 padding).
$CONVERT rgb5x3.ppm -type TrueColor BMP3:rgb24_5x3.bmp
$CONVERT rgb3x2.ppm -type TrueColor BMP3:rgb24_3x2.bmp
# 20 colours give an 8-bit colour table (16 or fewer would give 4 bits).
$CONVERT pal5x4.ppm -type Palette -compress None BMP3:pal8_5x4.bmp
# The same picture behind a 124-byte information header: its colour table starts after that header.
$CONVERT pal5x4.ppm -type Palette -compress None BMP:pal8v5_5x4.bmp
# Run-length 8-bit; the converter pads every row to 20 pixels with runs past the picture's edge.
$CONVERT stripes18x3.ppm -type Palette -compress RLE BMP3:rle8_18x3.bmp
# Two colours give a 1-bit image.
$CONVERT bits11x3.pbm -type Bilevel BMP3:bits1_11x3.bmp
# 16-bit X1R5G5B5. The converter marks these with bit-field compression (3) although it writes no masks and the
# pixels are the plain 16-bit layout; the copy with compression 0 is the plain file, the other stays as made.
$CONVERT rgb555_5x3.ppm -define bmp:subtype=RGB555 BMP3:bitfields16_5x3.bmp
cp bitfields16_5x3.bmp rgb16_5x3.bmp
printf '\000' | dd of=rgb16_5x3.bmp bs=1 seek=30 conv=notrunc status=none
# Depths the reader refuses: 15 colours give 4 bits; an alpha channel gives 32 bits.
$CONVERT rgb5x3.ppm -type Palette -compress None BMP3:pal4_5x3.bmp
$CONVERT rgb5x3.ppm -alpha set -define bmp3:alpha=true BMP3:argb32_5x3.bmp
