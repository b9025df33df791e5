#!/usr/bin/env bash
# Compiles the local backend stand-in into one native build tree.
# Usage: build_local_backend.sh <package-dir> <out-dir> <stamp-file>
# The compiled files live in the build tree, beside links to the package's package.json
# (which makes them ES modules) and node_modules (shared by every build tree).
set -euo pipefail
package=$1
out=$2
stamp=$3
"$(dirname "$0")/../npm_ci_if_changed.sh" "$package"
rm -rf "$out"
mkdir -p "$out"
ln -s "$package/package.json" "$out/package.json"
ln -s "$package/node_modules" "$out/node_modules"
(cd "$package" && npx --no-install tsc -p tsconfig.json --outDir "$out/dist")
touch "$stamp"
