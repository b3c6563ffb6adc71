#!/usr/bin/env bash
# The files the recovery is tested on that other programs made: some as Debian packages ship
# them, the rest made here by Debian's tools from those. scripts/setup.sh's test list installs
# the packages; a file that is missing fails the set-up, naming its package.
# Usage: real_files.sh DIR     (DIR is made afresh)
set -euo pipefail
dir=$1
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
fail() { echo "real files: $*" >&2; exit 1; }

# shipped NAME PACKAGE PATH: the package's file, as it is.
shipped() {
  [ -f "$3" ] || fail "no $3: install $2 (scripts/setup.sh test)"
  cp "$3" "$1"
}

# made NAME PACKAGE COMMAND...: the file a tool writes on standard output.
made() {
  local name=$1 package=$2
  shift 2
  command -v "$1" >/dev/null || fail "no $1: install $package (scripts/setup.sh test)"
  "$@" >"$name" 2>/dev/null || fail "$* failed"
  [ -s "$name" ] || fail "$* wrote nothing"
}

shipped doc.pdf shared-mime-info /usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf
shipped word.doc clamav-testfiles /usr/share/clamav-testfiles/clam.ole.doc
shipped slides.ppt clamav-testfiles /usr/share/clamav-testfiles/clam.ppt
shipped plain.zip clamav-testfiles /usr/share/clamav-testfiles/clam.zip
shipped template.docx python3-docx /usr/lib/python3/dist-packages/docx/templates/default.docx
shipped styles.odt python3-docutils /usr/share/docutils/writers/odf_odt/styles.odt
shipped library.jar libhamcrest-java /usr/share/java/hamcrest-2.2.jar
shipped changelog.gz gzip /usr/share/doc/gzip/changelog.Debian.gz
shipped logo.png debconf /usr/share/pixmaps/debian-logo.png
shipped logo.gif cmake-data /usr/share/doc/cmake-data/CMakeLogo.gif
shipped center.wav alsa-utils /usr/share/sounds/alsa/Front_Center.wav
shipped bell.oga sound-theme-freedesktop /usr/share/sounds/freedesktop/stereo/bell.oga
shipped sans.ttf fonts-dejavu-core /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
shipped cantarell.otf fonts-cantarell /usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf
shipped courier.fon fonts-wine /usr/share/wine/fonts/coure.fon
shipped true.elf coreutils /bin/true
shipped small.exe clamav-testfiles /usr/share/clamav-testfiles/clam.exe
shipped packed.exe clamav-testfiles /usr/share/clamav-testfiles/clam-upx.exe
shipped boot.efi memtest86+ /boot/memtest86+x64.efi

# Pictures from the PNG, by netpbm, libjpeg and libwebp.
made logo.ppm netpbm pngtopnm -mix -background=white logo.png
made logo.bmp netpbm ppmtobmp logo.ppm
made logo.pcx netpbm ppmtopcx logo.ppm
made logo.tif netpbm pnmtotiff logo.ppm
made logo.ico netpbm pamtowinicon logo.ppm
made baseline.jpg libjpeg-turbo-progs cjpeg -quality 85 logo.ppm
made progressive.jpg libjpeg-turbo-progs jpegtran -progressive baseline.jpg
cp baseline.jpg trailing.jpg
printf 'camera maker notes after the image\0\0\0\0' >>trailing.jpg
command -v cwebp >/dev/null || fail "no cwebp: install webp (scripts/setup.sh test)"
cwebp -quiet -q 80 logo.png -o logo.webp || fail "cwebp failed"
cwebp -quiet -lossless logo.png -o lossless.webp || fail "cwebp failed"
rm logo.ppm

# Sound from the WAV, by lame and flac; a tune by abc2midi.
command -v lame >/dev/null || fail "no lame: install lame (scripts/setup.sh test)"
lame --quiet -b 64 center.wav center.mp3 || fail "lame failed"
lame --quiet -b 96 --add-id3v2 --tt "Front centre" --ta "ALSA" center.wav tagged.mp3 ||
  fail "lame failed"
made center.flac flac flac --silent --stdout center.wav
command -v abc2midi >/dev/null || fail "no abc2midi: install abcmidi (scripts/setup.sh test)"
cat >tune.abc <<'EOF'
X:1
T:Scales and a tune
M:4/4
L:1/8
Q:1/4=120
K:G
GABc dedB|dedB dedB|c2ec B2dB|c2A2 A2BA|
GABc dedB|dedB dedB|c2ec B2dB|A2F2 G4:|
|:g2gf gdBd|g2f2 e2d2|c2ec B2dB|c2A2 A2df|
g2gf g2Bd|g2f2 e2d2|c2ec B2dB|A2F2 G4:|
EOF
abc2midi tune.abc -o tune.mid >/dev/null || fail "abc2midi failed"
rm tune.abc

# Archives of real files, by the archivers themselves.
made changelog.bz2 bzip2 bzip2 -9 -c /usr/share/doc/gzip/changelog.Debian.gz
made changelog.xz xz-utils xz -c /usr/share/doc/gzip/changelog.Debian.gz
made docs.tar tar tar -C /usr/share/doc/gzip -cf - .
command -v arj >/dev/null || fail "no arj: install arj (scripts/setup.sh test)"
arj a -y made.arj logo.png logo.gif center.wav >/dev/null || fail "arj failed"
arj a -y -m4 fastest.arj center.wav changelog.gz >/dev/null || fail "arj failed"

# A database and a table by their own tools.
command -v sqlite3 >/dev/null || fail "no sqlite3: install sqlite3 (scripts/setup.sh test)"
sqlite3 base.sqlite "create table t (name text, n integer);
  insert into t values ('garden', 1), ('river', 2), ('window', 3);" || fail "sqlite3 failed"
command -v dbfcreate >/dev/null || fail "no dbfcreate: install shapelib (scripts/setup.sh test)"
dbfcreate table.dbf -s name 20 -n amount 8 2 >/dev/null
dbfadd table.dbf garden 12.50 >/dev/null
dbfadd table.dbf river 7.25 >/dev/null

# DOS programs by the flat assembler: an MZ program with relocations, a COM program.
command -v fasm >/dev/null || fail "no fasm: install fasm (scripts/setup.sh test)"
cat >dos.asm <<'EOF'
format MZ
entry main:start
stack 100h
segment main
start:
  mov ax, text
  mov ds, ax
  mov dx, hello
  mov ah, 9
  int 21h
  mov ax, 4C00h
  int 21h
  mov ax, table
  mov es, ax
  mov bx, 0
again:
  mov al, [es:bx]
  inc bx
  cmp al, '$'
  jne again
  mov ax, 4C01h
  int 21h
segment text
hello db 'Hello from DOS', 13, 10, '$'
usage db 'Usage: HELLO [/Q] [/V] [file...]', 13, 10
      db '  /Q  quiet: print nothing', 13, 10
      db '  /V  verbose: print each file as it is read', 13, 10, '$'
segment table
  db 'File not found', 0, 'Path not found', 0, 'Too many open files', 0
  db 'Access denied', 0, 'Invalid handle', 0, 'Not enough memory', 0
  db 'Invalid drive', 0, 'Disk is write protected', 0, 'Sector not found', 0, '$'
EOF
fasm dos.asm dos.exe >/dev/null || fail "fasm failed"
printf 'org 100h\nmov dx, msg\nmov ah, 9\nint 21h\nmov ax, 4C00h\nint 21h\nmsg db "Hello from a COM program", 13, 10, "$"\n' >com.asm
fasm com.asm dos.com >/dev/null || fail "fasm failed"
rm dos.asm com.asm
