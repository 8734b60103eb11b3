#!/usr/bin/env bash
# Brings the translation files up to date with the texts of the code: new
# texts are added as unfinished, texts no longer used are dropped. Then write
# the English of every unfinished text into app/translations/*.ts (Qt
# Linguist, or by hand) and remove its type="unfinished"; the test
# tst_translations fails while any text has no finished translation.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
LUPDATE="${LUPDATE:-/usr/lib/qt5/bin/lupdate}"
cd "$ROOT"
"$LUPDATE" -silent -locations none -no-obsolete app views models sources records \
    -ts app/translations/zelklogviewer_en.ts
