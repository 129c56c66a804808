#!/bin/sh
# Copies the Tremor archive with every symbol it defines prefixed "kf_tremor_": the decoder's
# vorbis_* and ov_* names would otherwise clash with libvorbis linked into the same program.
set -eu
in="$1"; out="$2"; map="$out.syms"
nm -g --defined-only "$in" | awk 'NF==3 {print $3 " kf_tremor_" $3}' | sort -u > "$map"
objcopy --redefine-syms="$map" "$in" "$out"
