#!/bin/sh
# Remark files in the encodings the remarks window reads, made with iconv from one UTF-8 text.
# Run from anywhere: sh tests/frame/data/make_remark_fixtures.sh
set -e
out="$(dirname "$0")/remarks"
mkdir -p "$out"
text='Größe Код 日本\r\nsecond line\r\n'
cyrillic='Код прибора\r\nsecond line\r\n'
printf "$text" > "$out/utf8_plain.txt"
{ printf '\357\273\277'; printf "$text"; } > "$out/utf8_bom.txt"
{ printf '\377\376'; printf "$text" | iconv -f UTF-8 -t UTF-16LE; } > "$out/utf16le.txt"
{ printf '\376\377'; printf "$text" | iconv -f UTF-8 -t UTF-16BE; } > "$out/utf16be.txt"
printf "$cyrillic" | iconv -f UTF-8 -t WINDOWS-1251 > "$out/cp1251.txt"
