#!/usr/bin/env bash
# Packs a sample package folder into a zip, the way an update package is laid
# out: scatter.txt, type.txt and META-INF/com/google/android/updater-script at
# the top. No extra attributes and no folder entries, so the archive depends on
# the files' contents and times only.
#
#   examples/make-package.sh SOURCE_FOLDER OUTPUT_ZIP
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SOURCE_FOLDER OUTPUT_ZIP" >&2
  exit 64
fi
source_folder=$(realpath "$1")
output=$(realpath -m "$2")
mkdir -p "$(dirname "$output")"
rm -f "$output" # zip would otherwise add to an old archive
cd "$source_folder"
zip -X -D -q -r "$output" scatter.txt type.txt META-INF
