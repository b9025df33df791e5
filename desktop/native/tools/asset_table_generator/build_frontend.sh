#!/usr/bin/env bash
# Builds the front-end export for one native build tree.
# Usage: build_frontend.sh <frontend-dir> <export-dir> <stamp-file>
set -euo pipefail
frontend=$1
export_dir=$2
stamp=$3
"$(dirname "$0")/../npm_ci_if_changed.sh" "$frontend"
rm -rf "$export_dir"
(cd "$frontend" && TARNWICK_FRONTEND_OUT="$export_dir" npm run --silent build >/dev/null)
touch "$stamp"
