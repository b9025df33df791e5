#!/usr/bin/env bash
# Installs what is missing on a Debian 12 machine: the Debian packages listed in
# scripts/debian-packages.txt, then the front-end's npm packages from its lock
# file. Safe to run again: present packages are left as they are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$root/scripts/debian-packages.txt")
missing=()
for package in "${wanted[@]}"; do
  # node and npm may come from the machine's own install rather than Debian's.
  case "$package" in
    nodejs) command -v node >/dev/null 2>&1 && continue ;;
    npm) command -v npm >/dev/null 2>&1 && continue ;;
  esac
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ -f "$root/frontend/package-lock.json" ]; then
  stamp="$root/frontend/node_modules/.tarnwick-lock-stamp"
  if [ ! -f "$stamp" ] || ! cmp -s "$root/frontend/package-lock.json" "$stamp"; then
    (cd "$root/frontend" && npm ci --no-audit --no-fund)
    cp "$root/frontend/package-lock.json" "$stamp"
  fi
fi
