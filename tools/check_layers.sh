#!/usr/bin/env bash
# Fails, naming the line, when a file includes a folder its layer may not see:
#
#   core ← exchange, platform ← kit ← screens (buildings, invoices, reports, sync) ← app
#
# and when a file outside src/core includes one of core's own headers
# (store_lists.h, share_table.h, accounting_figures.h: core and its tests only;
# the document writer walks the share table too, so an export makes no share records)
# or a screen reaches the database (core/database.h). The build enforces the layers too
# (each library has an include root holding only what it may see); this check
# also names the rules the build cannot see. It also fails on any reading of an
# environment variable in src/: the application reads none (the seams of the
# tests and benchmarks live in what only they build, tests/support/probe_main.cpp).
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A sees=(
  [core]="core"
  [exchange]="core exchange"
  [platform]="core platform"
  [kit]="core kit"
  [buildings]="core exchange platform kit buildings invoices reports sync"
  [invoices]="core exchange platform kit buildings invoices reports sync"
  [reports]="core exchange platform kit buildings invoices reports sync"
  [sync]="core exchange platform kit buildings invoices reports sync"
  [app]="core exchange platform kit buildings invoices reports sync app"
)

failed=0
for folder in "${!sees[@]}"; do
  [ -d "src/$folder" ] || continue
  allowed=" ${sees[$folder]} "
  while IFS= read -r hit; do
    target=${hit#*#include \"}
    target=${target%%/*}
    case "$allowed" in
      *" $target "*) ;;
      *) echo "src/$folder may not include $target/: $hit"; failed=1 ;;
    esac
  done < <(grep -rnE '^#include "[a-z_]+/' "src/$folder" --include='*.cpp' --include='*.h' --include='*.in')
done

# Every folder of src/ is a layer named above.
for dir in src/*/; do
  folder=$(basename "$dir")
  [ -n "${sees[$folder]+x}" ] || { echo "src/$folder is no layer of tools/check_layers.sh"; failed=1; }
done

while IFS= read -r hit; do
  case "$hit" in
    src/core/*|tests/core/*|bench/core/*|fuzz/*) ;;
    src/exchange/interchange.cpp:*'#include "core/share_table.h"') ;;
    *) echo "only core and its tests include core's own lists, share table and figures: $hit"; failed=1 ;;
  esac
done < <(grep -rnE '^#include "core/(store_lists|share_table|accounting_figures)\.h"' src tests bench fuzz --include='*.cpp' --include='*.h')

while IFS= read -r hit; do
  echo "screens read the store, never the database: $hit"
  failed=1
done < <(grep -rnE '^#include "core/database\.h"' src/kit src/buildings src/invoices src/reports src/sync --include='*.cpp' --include='*.h')

while IFS= read -r hit; do
  echo "the application reads no environment variable: $hit"
  failed=1
done < <(grep -rnE '\b(qgetenv|qEnvironmentVariable[A-Za-z]*|qEnvironmentVariableIsSet|getenv|secure_getenv)[[:space:]]*\(|QProcessEnvironment|\benviron\b' src --include='*.cpp' --include='*.h' --include='*.in')

# Text is measured and drawn through the kit's text cache (kit/text_cache.h), so a
# paint draws what a layout measured and shapes nothing a layout shaped: no font
# metrics' advance or shortening, no drawText and no text layout of one's own in src/.
# Left to Qt: the cache itself, a mnemonic's underline (the kit's style), a number
# without its tabular face, the splash's icon glyph, the long lists' word widths
# (invoice_paint's TextWidths) and the documents laid out for their own device (reports).
while IFS= read -r hit; do
  case "$hit" in
    src/kit/text_cache.cpp:*|src/kit/kit_style.cpp:*drawText*|src/kit/components.cpp:*drawText*) ;;
    src/app/splash_screen.cpp:*drawText*|src/invoices/invoice_paint.cpp:*|src/reports/*) ;;
    *) echo "measure and draw text through kit/text_cache.h: $hit"; failed=1 ;;
  esac
done < <(grep -rnE '\b(elidedText|horizontalAdvance|drawText)[[:space:]]*\(|QTextLayout [a-z]' src --include='*.cpp' --include='*.h' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')

exit $failed
